#!/usr/bin/env bash
# The relay on its LAN: a relay host with two interfaces (the office LAN and a second subnet),
# two copies on the office LAN in LAN mode and one copy on the other subnet logged in over TLS.
# They list each other, talk in public and privately both ways, away and nick changes cross,
# dead copies are reported on both sides, a LAN copy under the remote user's nick does not reach
# him as him; a plain client is refused by --tls-only, a changed certificate until trusted.
set -u
CLI=$1
DATA=$2
RELAY=$(dirname "$CLI")/murmurax-relay
source "$(dirname "$0")/netlan.sh"
source "$(dirname "$0")/copies.sh"

# Hosts 1-3 on the office LAN; host 4 on its own subnet, reached only through host 1.
REMOTE_NET="10.232.$(( $$ % 200 + 20 ))"
lan_addr() { if [ "$1" = 4 ]; then echo "$REMOTE_NET.2"; else echo "${LAN_SUBNET}.$1"; fi; }
lan_up 3 || exit 1
lan_add_behind 4 1 "$REMOTE_NET" r4 || exit 1

fail=0
check() { "$@" || { echo "FAILED at ${SECONDS}s: $*" >&2; fail=1; }; }
step() { echo "[${SECONDS}s] $*"; }
relay_out() { echo "$(lan_home 1)/relay.jsonl"; }
RELAY_PID=
start_relay() { # certificate folder
    : > "$(relay_out)"
    # The copies' input pipes are closed in the relay, or they would never see their end.
    (
        for fd in "${COPY_FD[@]}"; do eval "exec $fd>&-"; done
        lan_exec 1 timeout 120 "$RELAY" --accept-all --json --timeout 10 --lan "$(lan_addr 1)" \
            --tls-cert "$1/relay.crt" --tls-key "$1/relay.key" --tls-only
    ) > "$(relay_out)" 2>&1 &
    RELAY_PID=$!
    local deadline=$((SECONDS + 10))
    until grep -q '"kind":"listening"' "$(relay_out)" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || { echo "relay did not start"; cat "$(relay_out)"; exit 1; }
        sleep 0.2
    done
}
has_user() { # host nick clientType
    grep '"event":"user"' "$(copy_out "$1")" | grep -F "\"nick\":\"$2\"" |
        grep -qF "\"clientType\":$3" || { echo "copy $1: no $2 of client type $3" >&2; return 1; }
}
start_remote() { # TLS 0/1
    step "remote copy, ServerTLS $1"
    printf 'rob secret\n' > "$(lan_home 4)/password"
    COPY_EXTRA[4]="--password-file $(lan_home 4)/password"
    # The pinned certificates of the previous run stay (copy_start writes new settings).
    local pins
    pins=$(awk '/^\[.*ServerCertificates/ {p = 1; print; next} /^\[/ {p = 0} p' \
        "$(lan_home 4)/settings.ini" 2>/dev/null)
    : > "$(copy_out 4)"
    copy_start 4 Rob LogMessages=0 LAN=0 ServerTLS="$1" ServerAddress="$REMOTE_NET.1" \
        LoginName=rob "$pins"
}

"$RELAY" --make-cert "$(lan_home 1)/cert1" > /dev/null || exit 1
"$RELAY" --make-cert "$(lan_home 1)/cert2" > /dev/null || exit 1
check test "$(stat -c %a "$(lan_home 1)/cert1/relay.key")" = 600
start_relay "$(lan_home 1)/cert1"

copy_start 2 Lea LogMessages=0
copy_start 3 Max LogMessages=0
start_remote 1
check copy_wait 4 '"fingerprint":"' 20
check copy_wait 4 '"state":"connected","text":"Logged in to the server.","tls":true' 20
for i in 2 3; do check copy_wait_user "$i" Rob 20; done
check copy_wait_user 4 Lea
check copy_wait_user 4 Max
check has_user 2 MXServer 2
check has_user 2 Rob 1
check has_user 4 Lea 1
grep -F '"nick":"MXServer"' "$(copy_out 2)" | grep -qF '"icon":20' || { echo "no icon 20"; fail=1; }

step "public lines"
copy_say 2 "hello remote"
copy_say 4 "hello office"
check copy_wait 4 '"text":"[Lea]   hello remote"'
for i in 2 3; do check copy_wait "$i" '"text":"[Rob]   hello office"'; done

step "private lines"
copy_say 2 ".pm Rob psst rob"
check copy_wait 4 '"text":"[Lea]   psst rob"'
copy_say 4 ".pm Lea psst lea"
check copy_wait 2 '"text":"[Rob]   psst lea"'
sleep 1
check test "$(copy_count 3 'psst')" = 0

step "away, nick"
copy_say 4 "/away lunch"
check copy_wait 2 '"nick":"Rob","status":1'
copy_say 2 "/nick Leah"
check copy_wait 4 '"nick":"Leah"'

# Max goes; a LAN copy under Rob's nick comes: its line stays on the LAN.
step "time-outs, forged nick"
copy_kill 3
check copy_wait 4 'Max stopped responding' 20
copy_start 3 Rob LogMessages=0
check copy_wait 3 '"event":"state","state":"running"'
copy_say 3 "forged line"
check copy_wait 2 'forged line'
sleep 1
check test "$(copy_count 4 'forged line')" = 0
copy_kill 3

copy_kill 4
check copy_wait 2 'Rob stopped responding' 20

# A plain client is told why it is refused.
start_remote 0
check copy_wait 4 'encrypted sessions only' 20
copy_kill 4

step "another certificate"
# Another certificate: refused until trusted.
ip netns pids "$(lan_ns 1)" | xargs -r kill # the relay is all that runs on host 1
wait "$RELAY_PID" 2>/dev/null
start_relay "$(lan_home 1)/cert2"
start_remote 1
check copy_wait 4 '"state":"certificate-changed"' 20
check test "$(copy_count 4 '"state":"connected"')" = 0
copy_say 4 ".trust-server"
check copy_wait 4 '"state":"connected","text":"Logged in to the server.","tls":true' 20
copy_kill 4
copy_close 2

if [ $fail != 0 ]; then
    for f in "$(relay_out)" "$(copy_out 2)" "$(copy_out 3)" "$(copy_out 4)"; do
        echo "== $f"; tail -30 "$f"
    done
fi
exit $fail
