#!/usr/bin/env bash
# Lines across a relay restart: a relay and two terminal copies in server mode, each on a host of
# the isolated test LAN (tests/lan/netlan.sh: namespaces and a bridge, no real interface). Both
# copies send LINES public lines, one every INTERVAL seconds (0.1); a third of the way in the relay
# is killed with SIGKILL and started again 3 s later. Counts the lines each copy sent that the other never showed,
# the lines shown twice, and the lines the sender was told about (sent again, or lost).
# Run as root: bench/relay_restart.sh CLI DATA [LINES]   (CLI is build/.../murmurax-cli)
set -u
CLI=$(realpath "$1")
DATA=$2
LINES=${3:-60}
INTERVAL=${INTERVAL:-0.1}
RELAY=$(dirname "$CLI")/murmurax-relay
HERE=$(dirname "$0")/../tests/lan
source "$HERE/netlan.sh"
source "$HERE/copies.sh"
lan_up 3 || exit 1
RELAY_ADDR=$(lan_addr 1)
relay_out() { echo "$(lan_home 1)/relay.log"; }
digest() { printf '%s' "$1" | md5sum | cut -d' ' -f1; }
users="$(lan_home 1)/users"
printf 'ann:%s\nbob:%s\n' "$(digest 'ann secret')" "$(digest 'bob secret')" > "$users"
chmod 600 "$users"

start_relay() {
    rm -f "$(lan_home 1)/relay.pid"
    # The copies' input pipes are closed in the relay, or they would never see their end.
    (
        for fd in "${COPY_FD[@]}"; do eval "exec $fd>&-"; done
        lan_exec 1 sh -c 'echo $$ > "$0"; exec "$@"' "$(lan_home 1)/relay.pid" \
            "$RELAY" --users "$users"
    ) >> "$(relay_out)" 2>&1 &
    local deadline=$((SECONDS + 10))
    until [ "$(cat "$(relay_out)" 2>/dev/null | grep -c listening)" -ge "$1" ]; do
        [ $SECONDS -lt $deadline ] || { echo "relay did not start"; exit 1; }
        sleep 0.1
    done
}
start_relay 1
start_client() { # host nick login password
    printf '%s\n' "$4" > "$(lan_home "$1")/password"
    COPY_EXTRA[$1]="--password-file $(lan_home "$1")/password"
    copy_start "$1" "$2" LogMessages=0 LAN=0 ServerAddress="$RELAY_ADDR" LoginName="$3"
}
start_client 2 Ann ann 'ann secret'
start_client 3 Bob bob 'bob secret'
for i in 2 3; do copy_wait "$i" '"state":"connected"' 20 || exit 1; done
copy_wait_user 2 Bob && copy_wait_user 3 Ann || exit 1

kill_at=$((LINES / 3))
for ((n = 1; n <= LINES; n++)); do
    copy_say 2 "A $n"
    copy_say 3 "B $n"
    if [ "$n" = "$kill_at" ]; then
        kill -9 "$(cat "$(lan_home 1)/relay.pid")"
        echo "relay killed after line $n"
        (sleep 3 && start_relay 2 && echo "relay started again 3 s later") &
    fi
    sleep "$INTERVAL"
done
echo "all lines typed at $SECONDS s"
# Everything that waits has time to arrive.
sleep 15

# How often each of the other's lines was shown: "A 7 1" ... from the chat events.
counts() { # host nick letter
    grep -F '"event":"chat"' "$(copy_out "$1")" |
        sed -n "s/.*\"text\":\"\[$2\]   \($3 [0-9]*\)\".*/\1/p" | sort | uniq -c |
        awk '{ print $2, $3, $1 }'
}
{ counts 3 Ann A; counts 2 Bob B; } > "$LAN_WORK/shown"
read -r lost twice lost_list < <(awk -v lines="$LINES" '
    { seen[$1 " " $2] = $3 }
    END {
        for (n = 1; n <= lines; n++) for (k = 0; k < 2; k++) {
            id = (k ? "B " : "A ") n
            if (!(id in seen)) { lost++; list = list " " (k ? "B" : "A") n }
            else if (seen[id] > 1) twice++
        }
        print lost + 0, twice + 0, list
    }' "$LAN_WORK/shown")
reported() {
    grep -F '"event":"chat"' "$(copy_out "$1")" |
        sed -n "s/.*$2: \([0-9]*\)\..*/\1/p" | awk '{s += $1} END {print s + 0}'
}
resent=$(( $(reported 2 'not yet confirmed when the connection broke') + \
    $(reported 3 'not yet confirmed when the connection broke') ))
dropped=$(grep -hF '"event":"chat"' "$(copy_out 2)" "$(copy_out 3)" |
    sed -n 's/.*"text":"\([0-9]*\) packets were not sent to the server and are lost.*/\1/p' |
    awk '{s += $1} END {print s + 0}')
echo "| lines sent | lines the other copy never showed | lines told as sent again | packets reported as lost (queue full) | lines shown twice |"
echo "|---|---|---|---|---|"
echo "| $((2 * LINES)) | $lost | $resent | $dropped | $twice |"
[ -n "${lost_list:-}" ] && echo "not shown:${lost_list}"
[ -n "${KEEP:-}" ] && mkdir -p "$KEEP" && cp "$(copy_out 2)" "$KEEP/ann.jsonl" &&
    cp "$(copy_out 3)" "$KEEP/bob.jsonl" && cp "$(relay_out)" "$KEEP/relay.log"
echo "closing the copies at $SECONDS s"
for i in 2 3; do copy_close "$i"; done
echo "done at $SECONDS s"
exit 0
