#!/usr/bin/env bash
# Folder transfer between two copies of murmurax-cli in the isolated test LAN (needs root and
# socat), against a raw copy of the same tree over the same link (tar through socat) in the same
# run. Bounded: every wait ends by itself.
#   bench/folder_bench.sh CLI DATA [FILES] [FOLDERS]
# Default: 10,000 files of 1 KiB in 100 folders; then the same count of empty files, which travel
# by packets alone ("TCreateFile"), to tell the packet round trips from the TCP connections.
set -u
CLI=$1
DATA=$2
FILES=${3:-10000}
FOLDERS=${4:-100}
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
make_tree "$TREES/small" 1024
make_tree "$TREES/empty" 0
sync

# Raw copy of the same tree over the same link: tar through socat, unpacked on arrival.
raw=$(lan_home 2)/raw
mkdir -p "$raw"
lan_exec 2 timeout 600 sh -c "socat -u TCP-LISTEN:23001,reuseaddr - | tar -x -C '$raw'" &
listener=$!
sleep 0.5
t0=$(now_ns)
lan_exec 1 timeout 600 sh -c "tar -c -C '$TREES/small' . | socat -u - TCP:$(lan_addr 2):23001"
wait $listener
raw_ns=$(($(now_ns) - t0))
diff -r "$TREES/small" "$raw" >/dev/null || echo "MISMATCH in the raw copy" >&2

mkdir -p "$(lan_home 2)/down"
copy_start 1 Ania LogMessages=0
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
small_ns=$(send_tree small 1)
empty_ns=$(send_tree empty 2)
cpu() { awk '{ printf "%.1f", ($14 + $15) / 100 }' "/proc/$(cat "$(lan_home "$1")/pid")/stat"; }
cpu1=$(cpu 1)
cpu2=$(cpu 2)
for i in 1 2; do copy_close "$i"; done

ms() { awk -v ns="$1" 'BEGIN { printf "%.2f", ns / 1e6 }'; }
per() { awk -v ns="$1" -v n="$FILES" 'BEGIN { printf "%.3f", ns / 1e6 / n }'; }
echo "tree: $FILES files in $FOLDERS folders"
echo "tar over socat, 1 KiB files: $(ms $raw_ns) ms, $(per $raw_ns) ms per file"
echo "murmurax, 1 KiB files:       $(ms $small_ns) ms, $(per $small_ns) ms per file"
echo "murmurax, empty files:       $(ms $empty_ns) ms, $(per $empty_ns) ms per file"
echo "CPU seconds over both runs: sender $cpu1, receiver $cpu2"
