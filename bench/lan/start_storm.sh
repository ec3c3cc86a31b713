#!/usr/bin/env bash
# Room measurements in an isolated test LAN (one network namespace per copy of murmurax-cli).
# Needs root; bounded: every copy is killed at the end, the namespaces removed.
#
#   bench/lan/start_storm.sh CLI DATA [COUNT=60] [SECONDS=40] [LOSS=0] [TIMEOUT=12]
#
# Starts COUNT copies at once and lets them run for SECONDS. Reports the datagrams the kernel
# dropped for lack of receive-buffer space (Udp RcvbufErrors of every namespace), and how often a
# copy reported a user "back after a connection loss" or "stopped responding": with every copy
# running and no loss, both must stay 0.
#
# LOSS (percent) drops that share of the frames to and from copy 1 at the bridge (an nftables
# rule on the bridge's forward hook, drawn per frame and port), and copies 1 and 2 each say a
# public line every 2 s meanwhile: the report adds how often the others dropped and re-added u1
# and how many of the lines were lost each way. TIMEOUT is the TimeoutTime setting (checks every
# TIMEOUT/2 s, keep-alives every 5 s).
set -u
CLI=$(realpath "$1")
DATA=$2
COUNT=${3:-60}
RUN_SECONDS=${4:-40}
LOSS=${5:-0}
TIMEOUT=${6:-12}
source "$(dirname "$0")/../../tests/lan/netlan.sh"
source "$(dirname "$0")/../../tests/lan/copies.sh"
lan_up "$COUNT" || exit 1

bridge() { ip netns exec "${LAN_ID}-br" "$@"; }
if [ "$LOSS" != 0 ]; then
    bridge nft add table bridge loss &&
        bridge nft add chain bridge loss lossy '{ type filter hook forward priority 0; }' &&
        bridge nft add rule bridge loss lossy iifname p1 numgen random mod 100 '<' "$LOSS" drop &&
        bridge nft add rule bridge loss lossy oifname p1 numgen random mod 100 '<' "$LOSS" drop ||
        { echo "nftables is missing or refused the rule" >&2; exit 1; }
fi

# The copies wait for one signal, so that they really start together.
REAL_CLI=$CLI
CLI="$LAN_WORK/start-together.sh"
printf '#!/bin/sh\nwhile [ ! -e "%s/go" ]; do sleep 0.02; done\nexec "%s" "$@"\n' \
    "$LAN_WORK" "$REAL_CLI" > "$CLI"
chmod +x "$CLI"
for ((i = 1; i <= COUNT; i++)); do copy_start "$i" "u$i" "TimeoutTime=$TIMEOUT" LogMessages=0; done
sleep 1
touch "$LAN_WORK/go"
said=0
if [ "$LOSS" != 0 ]; then
    sleep 5
    end=$((SECONDS + RUN_SECONDS))
    while ((SECONDS < end)); do
        said=$((said + 1))
        copy_say 1 "from u1 $said"
        copy_say 2 "from u2 $said"
        sleep 2
    done
    sleep 3
else
    sleep "$RUN_SECONDS"
fi

drops=0 back=0 gone=0
for ((i = 1; i <= COUNT; i++)); do
    d=$(lan_exec "$i" awk '/^Udp:/ { if (h) print $6; h = 1 }' /proc/net/snmp)
    drops=$((drops + d))
    back=$((back + $(copy_count "$i" "is back after a connection loss")))
    gone=$((gone + $(copy_count "$i" "stopped responding at")))
done
echo "copies: $COUNT, run: ${RUN_SECONDS}s, TimeoutTime: $TIMEOUT, loss at copy 1: ${LOSS}%"
echo "datagrams dropped for lack of receive buffer (all copies): $drops"
echo "'back after a connection loss' lines (all copies): $back"
echo "'stopped responding' lines (all copies): $gone"
complete=0
for ((i = 1; i <= COUNT; i++)); do
    n=$(grep '"action":"added"' "$(copy_out "$i")" | grep -o '"nick":"u[0-9]*"' | sort -u | wc -l)
    [ "$n" = "$COUNT" ] && complete=$((complete + 1))
done
echo "copies that listed all $COUNT users: $complete"
if [ "$LOSS" != 0 ]; then
    for ((i = 2; i <= COUNT; i++)); do
        echo "copy $i: dropped u1 $(copy_count "$i" 'u1 stopped responding') times," \
            "re-added $(copy_count "$i" 'u1 is back') times," \
            "heard $(copy_count "$i" '[u1]   from u1') of $said lines of u1"
    done
    echo "copy 1: dropped others $(copy_count 1 'stopped responding') times," \
        "heard $(copy_count 1 '[u2]   from u2') of $said lines of u2"
fi
for ((i = 1; i <= COUNT; i++)); do copy_kill "$i"; done
