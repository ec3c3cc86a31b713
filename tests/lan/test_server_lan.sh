#!/usr/bin/env bash
# Server mode across two subnets: a relay in the namespace that joins them (forwarding off, so the
# two copies reach each other only through the relay program) and a terminal copy on each subnet.
# They log in, talk in public and privately both ways, one changes her password, one goes away,
# one leaves, one is killed and the other sees it time out.
set -u
CLI=$1
DATA=$2
RELAY=$(dirname "$CLI")/murmurax-relay
source "$(dirname "$0")/netlan.sh"
source "$(dirname "$0")/copies.sh"

# Host 1 routes between 10.X.1.0/24 (host 2) and 10.X.2.0/24 (host 3) and serves the relay at
# 10.X.3.1, an address of its own on neither subnet.
NET="10.$(( $$ % 200 + 20 ))"
RELAY_ADDR="$NET.3.1"
lan_addr() { case $1 in 1) echo "$RELAY_ADDR" ;; 2) echo "$NET.1.2" ;; 3) echo "$NET.2.2" ;; esac; }
routed_up() {
    [ "$(id -u)" = 0 ] || { echo "network namespaces need root" >&2; return 1; }
    trap lan_down EXIT
    trap 'exit 1' TERM INT HUP
    LAN_WORK=$(mktemp -d "/tmp/${LAN_ID}.XXXX")
    local i r
    for i in 1 2 3; do
        ip netns add "$(lan_ns "$i")" || return 1
        LAN_HOSTS=$i
        ip -n "$(lan_ns "$i")" link set lo up
        mkdir -p "$LAN_WORK/h$i/config" "$LAN_WORK/h$i/tmp" "$LAN_WORK/h$i/runtime"
        chmod 700 "$LAN_WORK/h$i/runtime"
    done
    r=$(lan_ns 1)
    ip -n "$r" addr add "$RELAY_ADDR/32" dev lo
    for i in 2 3; do
        local sub=$((i - 1))
        ip link add "r$i" netns "$r" type veth peer name veth0 netns "$(lan_ns "$i")" || return 1
        ip -n "$r" addr add "$NET.$sub.1/24" dev "r$i"
        ip -n "$r" link set "r$i" up
        ip -n "$(lan_ns "$i")" addr add "$NET.$sub.2/24" dev veth0
        ip -n "$(lan_ns "$i")" link set veth0 up
        ip -n "$(lan_ns "$i")" route add default via "$NET.$sub.1"
    done
}
routed_up || exit 1
fail=0
check() { "$@" || fail=1; }
relay_out() { echo "$(lan_home 1)/relay.jsonl"; }

# The router does not forward: the only way between the subnets is the relay program.
[ "$(ip netns exec "$(lan_ns 1)" cat /proc/sys/net/ipv4/ip_forward)" = 0 ] || { echo "forwarding on"; exit 1; }

digest() { printf '%s' "$1" | md5sum | cut -d' ' -f1; }
users="$(lan_home 1)/users"
printf 'ann:%s\nbob:%s\n' "$(digest 'ann secret')" "$(digest 'bob secret')" > "$users"
chmod 600 "$users"
lan_exec 1 timeout 100 "$RELAY" --users "$users" --json > "$(relay_out)" 2>&1 &
deadline=$((SECONDS + 10))
until grep -q '"kind":"listening"' "$(relay_out)" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || { echo "relay did not start"; cat "$(relay_out)"; exit 1; }
    sleep 0.2
done

start_client() { # host nick login password
    printf '%s\n' "$4" > "$(lan_home "$1")/password"
    COPY_EXTRA[$1]="--password-file $(lan_home "$1")/password"
    copy_start "$1" "$2" LogMessages=0 LAN=0 ServerTLS=0 ServerAddress="$RELAY_ADDR" LoginName="$3"
}
start_client 2 Ann ann 'ann secret'
start_client 3 Bob bob 'bob secret'
for i in 2 3; do check copy_wait "$i" '"state":"connected"' 20; done
check copy_wait_user 2 Bob
check copy_wait_user 3 Ann
A=$(lan_addr 2)
B=$(lan_addr 3)
# Neither copy ever used UDP: no "Cannot listen" line, and each sees the other at its own subnet.
for i in 2 3; do check test "$(copy_count "$i" 'Cannot listen')" = 0; done
check copy_wait 2 "\"ip\":\"$B\""

copy_say 2 "hello from the first floor"
copy_say 3 "hello from the second floor"
for i in 2 3; do
    check copy_wait "$i" '"text":"[Ann]   hello from the first floor"'
    check copy_wait "$i" '"text":"[Bob]   hello from the second floor"'
done

copy_say 2 ".pm Bob psst, Bob"
check copy_wait 3 "\"pane\":\"Ann$A\",\"text\":\"[Ann]   psst, Bob\""
copy_say 3 ".pm Ann psst back"
check copy_wait 2 "\"pane\":\"Bob$B\",\"text\":\"[Bob]   psst back\""

# A new password: the next line answers the question, is kept for this run (the password file
# cannot keep it) and goes nowhere else.
copy_say 2 ".password"
check copy_wait 2 '"event":"password","state":"asked"'
copy_say 2 "n3w secret"
check copy_wait 2 '"event":"password","state":"run"'
for i in 2 3; do check test "$(copy_count "$i" 'n3w secret')" = 0; done

copy_say 2 "/away lunch"

copy_close 3
check copy_wait 2 'Bob left the room'

start_client 3 Bob bob 'bob secret'
check copy_wait 3 '"state":"connected"' 20
# Ann's answer to the new join carries her away state across the relay.
check copy_wait 3 '"nick":"Ann","status":1'
# Ann's list takes Bob again before he is killed.
deadline=$((SECONDS + 15))
until [ "$(grep '"action":"added"' "$(copy_out 2)" | grep -c '"nick":"Bob"')" -ge 2 ]; do
    [ $SECONDS -lt $deadline ] || { echo "Bob was not added again"; fail=1; break; }
    sleep 0.2
done
copy_kill 3
check copy_wait 2 'Bob stopped responding' 20

copy_close 2
if [ $fail != 0 ]; then
    for f in "$(relay_out)" "$(copy_out 2)" "$(copy_out 3)"; do echo "== $f"; tail -40 "$f"; done
fi
exit $fail
