#!/usr/bin/env bash
# Folder transfer between two copies of murmurax-cli in the isolated test LAN (needs root and
# socat), against a raw copy of the same tree over the same link (tar through socat, then one
# sync) in the same run. Bounded: every wait ends by itself.
#   bench/folder_bench.sh CLI DATA [FILES] [FOLDERS] [BYTES] [RUNS]
# Default: 10,000 files of 1 KiB (BYTES) in 100 folders, sent once (RUNS) by the same two copies;
# each further run removes the received tree first and sends it again at once, so sockets left
# over from the run before would show as a slower run. Then the same count of empty files, which
# travel by packets alone ("TCreateFile"), to tell the packet round trips from the TCP
# connections. LAN_TMP=/dev/shm puts the trees and the downloads on tmpfs (default /tmp). Between
# two copies of this program the files go sealed; SEAL=0 sends them classic.
set -u
CLI=$1
DATA=$2
FILES=${3:-10000}
FOLDERS=${4:-100}
BYTES=${5:-1024}
RUNS=${6:-1}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/lan/netlan.sh"
source "$here/../tests/lan/copies.sh"
lan_up 2 || exit 1

now_ns() { date +%s%N; }
make_tree() { # root bytes-per-file
    local f
    for ((f = 0; f < FOLDERS; f++)); do mkdir -p "$1/d$f"; done
    if [ "$2" = 0 ]; then
        for ((f = 0; f < FILES; f++)); do : > "$1/d$((f % FOLDERS))/f$f"; done
    else
        for ((f = 0; f < FILES; f++)); do head -c "$2" /dev/urandom > "$1/d$((f % FOLDERS))/f$f"; done
    fi
}
TREES=$LAN_WORK/trees
make_tree "$TREES/small" "$BYTES"
make_tree "$TREES/empty" 0
sync

# Raw copy of the same tree over the same link: tar through socat, unpacked on arrival, then one
# sync to make it durable (a no-op on tmpfs).
raw=$(lan_home 2)/raw
mkdir -p "$raw"
lan_exec 2 timeout 600 sh -c "socat -u TCP-LISTEN:23001,reuseaddr - | tar -x -C '$raw'" &
listener=$!
sleep 0.5
t0=$(now_ns)
lan_exec 1 timeout 600 sh -c "tar -c -C '$TREES/small' . | socat -u - TCP:$(lan_addr 2):23001"
wait $listener
raw_ns=$(($(now_ns) - t0))
sync
raw_sync_ns=$(($(now_ns) - t0))
diff -r "$TREES/small" "$raw" >/dev/null || echo "MISMATCH in the raw copy" >&2
rm -rf "$raw"
sync

mkdir -p "$(lan_home 2)/down"
copy_start 1 Ania LogMessages=0 "SealFiles=${SEAL:-1}"
copy_start 2 Bartek LogMessages=0 "DefaultDir=$(lan_home 2)/down"
for i in 1 2; do copy_wait "$i" '"state":"running"' || exit 1; done
copy_wait_user 1 Bartek && copy_wait_user 2 Ania || exit 1
sleep 1

# One folder: timed from the receiver's yes to its "done" event (seen within 0.2 s).
send_tree() { # name nth
    copy_say 1 ".send Bartek $TREES/$1"
    copy_wait_count 2 '"event":"question"' "$2" 30 || exit 1
    local t0
    t0=$(now_ns)
    copy_say 2 ".yes"
    twait 2 down done "$2" 1200 || exit 1
    echo $(($(now_ns) - t0))
    diff -r "$TREES/$1" "$(lan_home 2)/down/$1" >/dev/null || echo "MISMATCH in $1" >&2
}
small_ns=()
for ((run = 1; run <= RUNS; run++)); do
    rm -rf "$(lan_home 2)/down/small"
    small_ns+=("$(send_tree small "$run")")
done
empty_ns=$(send_tree empty $((RUNS + 1)))
cpu() { awk '{ printf "%.1f", ($14 + $15) / 100 }' "/proc/$(cat "$(lan_home "$1")/pid")/stat"; }
cpu1=$(cpu 1)
cpu2=$(cpu 2)
# Sockets the data connections left behind on the receiver's port.
time_wait=$(lan_exec 2 ss -tanH state time-wait '( sport = :22989 )' | wc -l)
for i in 1 2; do copy_close "$i"; done

ms() { awk -v ns="$1" 'BEGIN { printf "%.2f", ns / 1e6 }'; }
per() { awk -v ns="$1" -v n="$FILES" 'BEGIN { printf "%.3f", ns / 1e6 / n }'; }
echo "tree: $FILES files of $BYTES bytes in $FOLDERS folders, below ${LAN_TMP:-/tmp}"
echo "tar over socat:            $(ms $raw_ns) ms, $(per $raw_ns) ms per file"
echo "tar over socat, then sync: $(ms $raw_sync_ns) ms, $(per $raw_sync_ns) ms per file"
for ((run = 1; run <= RUNS; run++)); do
    ns=${small_ns[$((run - 1))]}
    echo "murmurax, run $run:           $(ms "$ns") ms, $(per "$ns") ms per file"
done
echo "murmurax, empty files:     $(ms $empty_ns) ms, $(per $empty_ns) ms per file"
echo "CPU seconds over all runs: sender $cpu1, receiver $cpu2"
echo "TIME_WAIT sockets on the receiver's port 22989 at the end: $time_wait"
