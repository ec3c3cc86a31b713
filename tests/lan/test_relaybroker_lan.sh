#!/usr/bin/env bash
# Two relays joined into one room through a Mosquitto broker, each host in a namespace of its own:
# a copy logged into each relay, and a LAN copy on the north relay's second LAN. They list each
# other and talk in public and privately across the relays; lines typed while the broker restarts
# arrive once each and in order; the users of a killed relay time out on the other one.
set -u
CLI=$1
DATA=$2
RELAY=$(dirname "$CLI")/murmurax-relay
MOSQUITTO=${3:-/usr/sbin/mosquitto}
source "$(dirname "$0")/netlan.sh"
source "$(dirname "$0")/copies.sh"
[ -x "$MOSQUITTO" ] || { echo "skipped: no broker at '$MOSQUITTO' (apt-get install mosquitto)" >&2; exit 77; }

# Hosts 1-5 on one network: the broker, the relays north and south, Ann (logged into north) and
# Bob (logged into south). Host 6, Lea, is on a LAN of its own with north, in LAN mode.
BROKER=1 NORTH=2 SOUTH=3 ANN=4 BOB=5 LEA=6
TIMEOUT=10
OFFICE_NET="10.232.$(( $$ % 200 + 20 ))"
lan_addr() { if [ "$1" = $LEA ]; then echo "$OFFICE_NET.2"; else echo "${LAN_SUBNET}.$1"; fi; }
lan_up 5 || exit 1
lan_add_behind $LEA $NORTH "$OFFICE_NET" office || exit 1

fail=0
check() { "$@" || { echo "FAILED at ${SECONDS}s: $*" >&2; fail=1; }; }
step() { echo "[${SECONDS}s] $*"; }
log_of() { echo "$(lan_home "$1")/log.txt"; }
# Waits until host I's log (broker or relay) holds TEXT N times.
log_wait() { # host text [count] [seconds]
    local deadline=$((SECONDS + ${4:-15})) n
    while n=$(grep -cF -- "$2" "$(log_of "$1")" 2>/dev/null); [ "${n:-0}" -lt "${3:-1}" ]; do
        [ "$SECONDS" -lt "$deadline" ] || { echo "host $1: no '$2' (x${3:-1}) in its log" >&2; return 1; }
        sleep 0.2
    done
}
# Whether copy I lists NICK now: its last user event for NICK is not a removal.
listed() {
    grep '"event":"user"' "$(copy_out "$1")" | grep -F "\"nick\":\"$2\"" | tail -1 |
        grep -q '"action":"\(added\|changed\)"'
}
# Waits until copy I lists each NICK.
# shellcheck disable=SC2317 # called through check
wait_lists() { # host nick...
    local host=$1 nick deadline=$((SECONDS + 15))
    shift
    for nick; do
        until listed "$host" "$nick"; do
            [ "$SECONDS" -lt "$deadline" ] || { echo "copy $host does not list $nick" >&2; return 1; }
            sleep 0.2
        done
    done
}
# Runs a program on host I in the background, its output in the host's log; the copies' input
# pipes are closed in it, or they would never see their end.
run_on() { # host program...
    local host=$1
    shift
    (
        for fd in "${COPY_FD[@]}"; do eval "exec $fd>&-"; done
        lan_exec "$host" timeout 80 "$@"
    ) >> "$(log_of "$host")" 2>&1 &
}
# Signals whatever runs on host I (a broker or a relay runs alone there).
signal_host() { ip netns pids "$(lan_ns "$1")" | xargs -r kill "-$2"; }

CONF="$(lan_home $BROKER)/mosquitto.conf"
mkdir -p "$(lan_home $BROKER)/store"
printf '%s\n' "listener 1883 $(lan_addr $BROKER)" "allow_anonymous true" "persistence true" \
    "persistence_location $(lan_home $BROKER)/store/" "log_dest stderr" "user root" > "$CONF"
start_broker() {
    run_on $BROKER "$MOSQUITTO" -c "$CONF"
    BROKER_PID=$!
    log_wait $BROKER " running" "$1"
}
start_relay() { # host id [options]
    local host=$1 id=$2
    shift 2
    run_on "$host" "$RELAY" --accept-all --json --timeout $TIMEOUT --relay-id "$id" \
        --broker "mqtt://$(lan_addr $BROKER):1883" "$@"
}
start_client() { # host nick relay-host
    COPY_EXTRA[$1]="--password-file $(lan_home "$1")/password"
    echo "any" > "$(lan_home "$1")/password"
    copy_start "$1" "$2" LogMessages=0 LAN=0 ServerTLS=0 ServerAddress="$(lan_addr "$3")" \
        LoginName="${2,,}"
}

step "broker, relays, copies"
start_broker 1 || exit 1
start_relay $NORTH north --lan "$OFFICE_NET.1"
start_relay $SOUTH south
for host in $NORTH $SOUTH; do check log_wait "$host" 'linked to the other relays'; done
start_client $ANN Ann $NORTH
start_client $BOB Bob $SOUTH
copy_start $LEA Lea LogMessages=0
for host in $ANN $BOB; do check copy_wait "$host" '"state":"connected"' 20; done
check wait_lists $ANN Bob Lea
check wait_lists $BOB Ann Lea
check wait_lists $LEA Ann Bob

step "public and private lines across the relays"
copy_say $ANN ".pm Bob psst, Bob"
check copy_wait $BOB '"pane":"Ann'"$(lan_addr $ANN)"'","text":"[Ann]   psst, Bob"'
copy_say $BOB ".pm Ann psst back"
check copy_wait $ANN '"pane":"Bob'"$(lan_addr $BOB)"'","text":"[Bob]   psst back"'
copy_say $ANN "hello from the north"
copy_say $BOB "hello from the south"
copy_say $LEA "hello from the office"
for host in $ANN $BOB $LEA; do
    check copy_wait "$host" '"text":"[Ann]   hello from the north"'
    check copy_wait "$host" '"text":"[Bob]   hello from the south"'
    check copy_wait "$host" '"text":"[Lea]   hello from the office"'
done
# The public lines went after the private ones on the same links: had those strayed, they would
# be here by now.
check test "$(copy_count $LEA psst)" = 0

step "broker restart"
signal_host $BROKER TERM
wait "$BROKER_PID"
for host in $ANN $BOB; do check copy_wait "$host" 'link to the other relays is down'; done
for i in 1 2 3 4 5; do copy_say $ANN "outage $i"; done
check copy_wait $ANN '"text":"[Ann]   outage 5"'
start_broker 2 || exit 1
for host in $NORTH $SOUTH; do check log_wait "$host" 'linked to the other relays' 2 20; done
copy_say $ANN "after the restart"
check copy_wait $BOB '"text":"[Ann]   after the restart"' 20
# Each line once, in order.
check test "$(grep -o '\[Ann\]   outage [0-9]' "$(copy_out $BOB)" | tr -dc '0-9')" = 12345
check test "$(grep -o '\[Ann\]   outage [0-9]' "$(copy_out $LEA)" | tr -dc '0-9')" = 12345
# The broker sends the relays' last wills as it stops: the room is whole again afterwards.
check wait_lists $ANN Bob
check wait_lists $BOB Ann Lea
check wait_lists $LEA Bob
copy_say $BOB "back in the south"
check copy_wait $LEA '"text":"[Bob]   back in the south"'

step "south killed"
started=$SECONDS
declare -A before
for host in $ANN $LEA; do before[$host]=$(copy_count "$host" 'Bob stopped responding'); done
signal_host $SOUTH KILL
for host in $ANN $LEA; do
    check copy_wait_count "$host" 'Bob stopped responding' $((before[$host] + 1)) $((TIMEOUT + 5))
    check test "$(listed "$host" Bob && echo yes)" = ""
done
step "Bob timed out on north after $((SECONDS - started))s"

copy_close $ANN
copy_close $LEA
copy_kill $BOB
if [ $fail != 0 ]; then
    for host in $BROKER $NORTH $SOUTH; do echo "== host $host"; tail -30 "$(log_of "$host")"; done
    for host in $ANN $BOB $LEA; do echo "== copy $host"; tail -30 "$(copy_out "$host")"; done
fi
exit $fail
