#!/usr/bin/env bash
# Private conversations between real copies of the terminal program, one per namespace:
#  - Ann and Bob talk both ways and both reach the direct path (P2PState 2); from then on Cyd,
#    a third copy, receives none of their private packets (it traces every packet it gets);
#  - two copies started with the same nick end with different nicks, and stay so.
set -u
CLI=$(realpath "$1")
source "$(dirname "$0")/netlan.sh"
lan_up 5 || exit 1
DATA=$(dirname "$CLI")/lngs # beside the program
fail=0
declare -A FD

start_copy() { # host nick [options...]
    local i=$1 nick=$2 home fd
    shift 2
    home=$(lan_home "$i")
    ln -s "$DATA" "$home/lngs"
    printf '[General]\nNick=%s\nIPAddress=%s\nLogPrivMessages=1\n' "$nick" "$(lan_addr "$i")" \
        > "$home/settings.ini"
    mkfifo "$home/in"
    exec {fd}<>"$home/in" # held open by the test: the copy never sees the end of its input
    FD[$i]=$fd
    lan_exec "$i" timeout 100 "$CLI" --json --settings "$home/settings.ini" --home "$home" \
        --second-copy "$@" < "$home/in" > "$home/out.jsonl" 2> "$home/err.txt" &
}
type_line() { echo "$2" >&"${FD[$1]}"; }
out() { echo "$(lan_home "$1")/out.jsonl"; }
# After a first failure the remaining waits give up at once, to keep the run short.
wait_for() { # seconds host pattern
    [ $fail = 0 ] || return 1
    local deadline=$((SECONDS + $1))
    until grep -qE "$3" "$(out "$2")" 2>/dev/null; do
        if [ $SECONDS -ge "$deadline" ]; then
            echo "timed out waiting on host $2 for: $3"
            fail=1
            return 1
        fi
        sleep 0.2
    done
}
# The latest p2pState a copy reported for a pane.
p2p_state() { grep -E "\"event\":\"private\".*\"pane\":\"$2\"" "$(out "$1")" | tail -1 |
                  grep -oE '"p2pState":[0-9]' | cut -d: -f2; }
wait_p2p() { # seconds host pane
    [ $fail = 0 ] || return 1
    local deadline=$((SECONDS + $1))
    until [ "$(p2p_state "$2" "$3")" = 2 ]; do
        if [ $SECONDS -ge "$deadline" ]; then
            echo "host $2 never reached the direct path for $3"
            fail=1
            return 1
        fi
        sleep 0.2
    done
}
current_nick() { # host first-nick
    local last
    last=$(grep -E '"event":"nick"' "$(out "$1")" | tail -1 | grep -oE '"nick":"[^"]*"' | cut -d'"' -f4)
    echo "${last:-$2}"
}
private_packets() { # host [from-line]
    tail -n +"${2:-1}" "$(out "$1")" |
        grep -cE '"event":"packet".*"type":"(TPriv|TSealedPriv|TPrivWriting|TPrivWritingEnd|TPeerToPeer[A-Za-z0-9]*)"'
}

A=$(lan_addr 1); B=$(lan_addr 2)
start_copy 1 Ann
start_copy 2 Bob
start_copy 3 Cyd --trace-packets
start_copy 4 Twin --trace-packets
start_copy 5 Twin --trace-packets

# A copy drops private lines until its start-up has completed.
for i in 1 2 3; do wait_for 20 "$i" '"event":"state","state":"running"'; done
wait_for 20 1 '"event":"user".*"nick":"Bob"' && wait_for 20 2 '"event":"user".*"nick":"Ann"'
# Each copy learns the other's key (a first sight: each has a data folder of its own).
wait_for 20 1 '"event":"key".*"kind":"new".*"nick":"Bob"'
# The fingerprint Ann sees for Bob is the one Bob's copy shows for itself.
type_line 1 ".fingerprint Bob"
type_line 2 ".fingerprint"
wait_for 10 1 '"event":"fingerprint".*"nick":"Bob"' && wait_for 10 2 '"event":"fingerprint".*"nick":""'
seen=$(grep -E '"event":"fingerprint".*"nick":"Bob"' "$(out 1)" | grep -oE '"fingerprint":"[0-9 ]+"' | head -1)
own=$(grep -E '"event":"fingerprint".*"nick":""' "$(out 2)" | grep -oE '"fingerprint":"[0-9 ]+"' | head -1)
[ -n "$own" ] && [ "$seen" = "$own" ] || { echo "fingerprints differ: Ann sees $seen, Bob has $own"; fail=1; }

# Before any direct path the first line is broadcast: the third copy hears it, sealed (both
# copies announced their keys) and therefore unreadable to it.
type_line 1 ".pm Bob hello from Ann"
wait_for 10 2 "\"event\":\"chat\".*\"pane\":\"Ann$A\".*\"text\":\"\\[Ann\\]   hello from Ann\""
wait_for 10 3 '"event":"packet".*"type":"TSealedPriv"'
wait_for 10 1 "\"event\":\"private\".*\"pane\":\"Bob$B\".*\"sealed\":true"
wait_p2p 10 1 "Bob$B"
wait_p2p 10 2 "Ann$A"

sleep 0.5
MARK=$(( $(wc -l < "$(out 3)") + 1 ))
type_line 1 ".pm Bob only for you"
type_line 2 ".pm Ann /me answers directly"
wait_for 10 2 "\"pane\":\"Ann$A\".*\"text\":\"\\[Ann\\]   only for you\""
wait_for 10 1 "\"pane\":\"Bob$B\".*\"text\":\"Bob answers directly\""
# Opening the conversation asks again; lines sent before the handshake ends would be broadcast,
# so the next one waits for it.
type_line 1 ".priv Bob"
sleep 1
wait_p2p 10 1 "Bob$B"
wait_p2p 10 2 "Ann$A"
type_line 2 ".pm Ann after asking again"
wait_for 10 1 "\"pane\":\"Bob$B\".*\"text\":\"\\[Bob\\]   after asking again\""
sleep 1
leaked=$(private_packets 3 "$MARK")
if [ "$leaked" != 0 ]; then
    echo "the third copy received $leaked private packets after the direct path was set up"
    tail -n +"$MARK" "$(out 3)" | grep '"event":"packet"' | head
    fail=1
fi
[ "$(p2p_state 1 "Bob$B")" = 2 ] && [ "$(p2p_state 2 "Ann$A")" = 2 ] ||
    { echo "direct path lost: $(p2p_state 1 "Bob$B") $(p2p_state 2 "Ann$A")"; fail=1; }

# Twins: they must settle on two different nicks. A pair is settled when each twin has heard the
# other's keep-alive (every 5 s) under its current nick twice without renaming: a nick still
# shared would start another rename at the first, and a copy handles its packets in order, so by
# the second one any rename would have been reported. While they are still renaming (both may
# take the computer's name first), a pair read between two renames is not settled: read again.
declare -A TWIN_MARK
keep_alives_from() { # host nick
    tail -n +"$((TWIN_MARK[$1] + 1))" "$(out "$1")" |
        grep -cE "\"event\":\"packet\".*\"nick\":\"$2\".*\"type\":\"TTimeOut\""
}
deadline=$((SECONDS + 75))
settled=0
while [ $settled = 0 ] && [ $SECONDS -lt $deadline ]; do
    n4=$(current_nick 4 Twin); n5=$(current_nick 5 Twin)
    if [ "$n4" = "$n5" ]; then
        sleep 0.5
        continue
    fi
    TWIN_MARK=([4]=$(wc -l < "$(out 4)") [5]=$(wc -l < "$(out 5)"))
    until { [ "$(keep_alives_from 4 "$n5")" -ge 2 ] && [ "$(keep_alives_from 5 "$n4")" -ge 2 ]; } ||
        [ "$(current_nick 4 Twin)" != "$n4" ] || [ "$(current_nick 5 Twin)" != "$n5" ] ||
        [ $SECONDS -ge $deadline ]; do
        sleep 0.2
    done
    [ "$(current_nick 4 Twin)" = "$n4" ] && [ "$(current_nick 5 Twin)" = "$n5" ] &&
        [ "$(keep_alives_from 4 "$n5")" -ge 2 ] && [ "$(keep_alives_from 5 "$n4")" -ge 2 ] &&
        settled=1
done
if [ $settled = 0 ]; then
    echo "the twins did not settle on two nicks: now $(current_nick 4 Twin) and $(current_nick 5 Twin)"
    fail=1
fi

for i in 1 2 3 4 5; do type_line "$i" ".quit"; done
wait
if [ $fail = 0 ]; then
    echo "private lan: ok (twins now $n4 and $n5)"
else
    for i in 1 2 3 4 5; do
        echo "--- host $i"
        grep -vE '"event":"(packet|user)"' "$(out "$i")" | tail -15
        tail -5 "$(lan_home "$i")/err.txt"
    done
    if [ -n "${MX_KEEP_OUTPUT:-}" ]; then
        mkdir -p "$MX_KEEP_OUTPUT" && cp -r "$LAN_WORK"/h* "$MX_KEEP_OUTPUT"/
    fi
fi
exit $fail
