#!/usr/bin/env bash
# File transfer between two copies of murmurax-cli in the isolated test LAN (needs root, socat,
# nftables). Bounded: every wait ends by itself.
#   bench/transfer_bench.sh CLI DATA UDP_RTT [SIZE_MB] [BLOCK_KB]
# 1. TCP: a SIZE_MB file (default 1024), timed from the receiver's yes to its "done" event,
#    against a raw copy of the same file over the same link (socat, written to disk as well);
#    the file goes twice, classic (the sender's SealFiles off) and sealed; for each, the copies'
#    CPU time and peak RSS (VmHWM, reset before each) against their idle RSS.
# 2. Blocks: TCP refused on the receiver, a BLOCK_KB file (default 2048) timed from the receiver's
#    "started" to its "done", against the stop-and-wait bound of 450 bytes per round trip, with
#    the round trip of a 1,000-byte datagram and a short answer measured in the same run.
# PARTS="tcp" or PARTS="blocks" runs one part only (default both); FILES_DIR and LINK_RATE, see
# below. Run it under nice -n -10 when other work shares the machine.
set -u
PARTS=${PARTS:-tcp blocks}
CLI=$1
DATA=$2
RTT=$3
SIZE_MB=${4:-1024}
BLOCK_KB=${5:-2048}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/lan/netlan.sh"
source "$here/../tests/lan/copies.sh"
lan_up 2 || exit 1
# LINK_RATE (say 1gbit) shapes the sender's side of the link like a real LAN's wire.
[ -n "${LINK_RATE:-}" ] &&
    { lan_exec 1 tc qdisc add dev veth0 root tbf rate "$LINK_RATE" burst 512kb latency 50ms || exit 1; }

now_ns() { date +%s%N; }
# Waits up to SECONDS for the COUNTth transfer event of copy I with ACTION and DIRECTION.
wait_event() {
    local i=$1 dir=$2 action=$3 count=$4 seconds=${5:-600} deadline
    deadline=$((SECONDS + seconds))
    while ((SECONDS < deadline)); do
        [ "$(grep -F '"event":"transfer"' "$(copy_out "$i")" | grep -F "\"action\":\"$action\"" |
            grep -cF "\"direction\":\"$dir\"")" -ge "$count" ] && return 0
        sleep 0.01
    done
    echo "no '$dir $action' within ${seconds}s" >&2
    return 1
}
# User and system CPU time of copy I so far, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$(cat "$(lan_home "$1")/pid")/stat"; }
rss_kb() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$(cat "$(lan_home "$1")/pid")/status"; }
mbps() { awk -v b="$1" -v ns="$2" 'BEGIN { printf "%.1f", b / (ns / 1e9) / 1e6 }'; }

# FILES_DIR (say /dev/shm) holds the files and the downloads instead of the LAN's own folder: on a
# RAM disk the disk's write-back no longer sets the rates, and only the copies' own work is timed.
files=$(lan_home 1)/files
down=$(lan_home 2)/down
if [ -n "${FILES_DIR:-}" ]; then
    files=$(mktemp -d "$FILES_DIR/mxbench.XXXX")
    down=$files/down
    trap 'rm -rf "$files"; lan_down' EXIT
fi
mkdir -p "$files" "$down"
copy_start 1 Ania LogMessages=0
copy_start 2 Bartek LogMessages=0 "DefaultDir=$down"
for i in 1 2; do copy_wait "$i" '"state":"running"' || exit 1; done
copy_wait_user 1 Bartek && copy_wait_user 2 Ania || exit 1
offers=0

if [[ $PARTS == *tcp* ]]; then
    FILE=$files/big.bin
    BYTES=$((SIZE_MB * 1048576))
    head -c "$BYTES" /dev/urandom > "$FILE"
    sync
    # Raw copy over the same link.
    lan_exec 2 timeout 600 socat -u TCP-LISTEN:23000,reuseaddr "CREATE:$down/raw.bin" &
    listener=$!
    sleep 0.5
    t0=$(now_ns)
    lan_exec 1 timeout 600 socat -u "FILE:$FILE" "TCP:$(lan_addr 2):23000"
    wait $listener
    t1=$(now_ns)
    raw_ns=$((t1 - t0))
    rm -f "$down/raw.bin"
    # MurMurax, the same file classic (sealing off at the sender) and sealed, each timed from
    # the receiver's yes; the peak RSS starts afresh for each (clear_refs 5 resets VmHWM).
    tcp_run() {
        local i
        copy_say 1 ".set SealFiles $1"
        sync
        sleep 1
        for i in 1 2; do echo 5 > "/proc/$(cat "$(lan_home "$i")/pid")/clear_refs"; done
        idle1=$(rss_kb 1 VmRSS)
        idle2=$(rss_kb 2 VmRSS)
        offers=$((offers + 1))
        copy_say 1 ".send Bartek $FILE"
        copy_wait_count 2 '"event":"question"' "$offers" || exit 1
        cpu1=$(cpu_ticks 1)
        cpu2=$(cpu_ticks 2)
        t0=$(now_ns)
        copy_say 2 ".yes"
        wait_event 2 down done "$offers" || exit 1
        t1=$(now_ns)
        mx_ns=$((t1 - t0))
        cpu1=$(($(cpu_ticks 1) - cpu1))
        cpu2=$(($(cpu_ticks 2) - cpu2))
        wait_event 1 up done "$offers" 30
        peak1=$(rss_kb 1 VmHWM)
        peak2=$(rss_kb 2 VmHWM)
        cmp -s "$FILE" "$down/big.bin" && same=yes || same=NO
        grep '"action":"done"' "$(copy_out 2)" | tail -1 | grep -qF "\"sealed\":$([ "$1" = 1 ] && echo true || echo false)" ||
            same="$same (NOT as asked: SealFiles $1)"
        rm -f "$down/big.bin"
    }
    report_tcp() {
        local tick
        tick=$(getconf CLK_TCK)
        echo "TCP $1: ${SIZE_MB} MiB, MurMurax $(mbps "$BYTES" "$mx_ns") MB/s, file identical: $same"
        echo "  CPU: sender $(awk -v t="$cpu1" -v h="$tick" 'BEGIN { printf "%.2f", t / h }') s, receiver $(awk -v t="$cpu2" -v h="$tick" 'BEGIN { printf "%.2f", t / h }') s"
        echo "  RSS: sender idle $((idle1 / 1024)) MB peak $((peak1 / 1024)) MB (+$(((peak1 - idle1) / 1024)) MB); receiver idle $((idle2 / 1024)) MB peak $((peak2 / 1024)) MB (+$(((peak2 - idle2) / 1024)) MB)"
    }
    tcp_run 0
    classic_ns=$mx_ns
    classic_report=$(report_tcp classic)
    tcp_run 1
    sealed_ns=$mx_ns
    sealed_report=$(report_tcp sealed)
    rm -f "$FILE"
fi

# Counts the receiver's transfer events with ACTION.
down_count() { grep -F "\"action\":\"$1\"" "$(copy_out 2)" | grep -cF '"direction":"down"'; }

if [[ $PARTS == *blocks* ]]; then
    # Blocks: TCP refused on the receiver's host; only classic files go in blocks.
    copy_say 1 ".set SealFiles 0"
    lan_exec 2 nft add table inet mxb
    lan_exec 2 nft add chain inet mxb inp '{ type filter hook input priority 0; }'
    lan_exec 2 nft add rule inet mxb inp tcp dport 22989 reject with tcp reset
    SMALL=$files/blocks.bin
    SMALL_BYTES=$((BLOCK_KB * 1024))
    head -c "$SMALL_BYTES" /dev/urandom > "$SMALL"
    offers=$((offers + 1))
    copy_say 1 ".send Bartek $SMALL"
    copy_wait_count 2 '"event":"question"' "$offers" || exit 1
    copy_say 2 ".yes"
    while [ "$(down_count started)" -lt "$offers" ]; do sleep 0.01; done
    bcpu1=$(cpu_ticks 1)
    bcpu2=$(cpu_ticks 2)
    t0=$(now_ns)
    while [ "$(down_count done)" -lt "$offers" ]; do
        sleep 0.01
        ((($(now_ns) - t0) < 600000000000)) || { echo "block mode did not finish" >&2; exit 1; }
    done
    t1=$(now_ns)
    block_ns=$((t1 - t0))
    bcpu1=$(($(cpu_ticks 1) - bcpu1))
    bcpu2=$(($(cpu_ticks 2) - bcpu2))
    cmp -s "$SMALL" "$down/blocks.bin" && block_same=yes || block_same=NO
fi
copy_close 1
copy_close 2

if [[ $PARTS == *tcp* ]]; then
    raw=$(mbps "$BYTES" "$raw_ns")
    echo "TCP: ${SIZE_MB} MiB, raw copy $raw MB/s"
    echo "$classic_report"
    echo "$sealed_report"
    awk -v c="$classic_ns" -v s="$sealed_ns" -v r="$raw_ns" 'BEGIN { printf "ratios: classic/raw %.2f, sealed/raw %.2f, sealed/classic %.2f\n", r / c, r / s, c / s }'
fi
if [[ $PARTS == *blocks* ]]; then
    lan_exec 2 "$RTT" echo "$(lan_addr 2)" 23001 &
    echo_pid=$!
    sleep 0.3
    rtt_us=$(lan_exec 1 "$RTT" ping "$(lan_addr 1)" "$(lan_addr 2)" 23001 2000 1000)
    wait $echo_pid
    block=$(awk -v b="$SMALL_BYTES" -v ns="$block_ns" 'BEGIN { printf "%.0f", b / (ns / 1e9) }')
    bound=$(awk -v us="$rtt_us" 'BEGIN { printf "%.0f", 450 / (us / 1e6) }')
    blocks=$(((SMALL_BYTES + 449) / 450))
    echo "Blocks CPU per block: sender $(awk -v t="$bcpu1" -v n="$blocks" -v h="$(getconf CLK_TCK)" 'BEGIN { printf "%.1f", t / h / n * 1e6 }') us, receiver $(awk -v t="$bcpu2" -v n="$blocks" -v h="$(getconf CLK_TCK)" 'BEGIN { printf "%.1f", t / h / n * 1e6 }') us"
    echo "Blocks: ${BLOCK_KB} KiB in $((block_ns / 1000000)) ms = $block B/s; round trip ${rtt_us} us, bound $bound B/s, ratio $(awk -v a="$block" -v b="$bound" 'BEGIN { printf "%.2f", a / b }'), file identical: $block_same"
fi
