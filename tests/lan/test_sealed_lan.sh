#!/usr/bin/env bash
# What an eavesdropper on the LAN gets: tcpdump records everything on the bridge while Ania
# sends Bartek a private line and a file, both sealed, and then a file with sealing off. Neither
# the line, nor the sealed file's name, nor any part of its contents may be readable in the
# capture; the classic file and a public line must be, or the capture proves nothing.
set -u
CLI=$1
DATA=$2
HERE=$(cd "$(dirname "$0")" && pwd)
for tool in tcpdump python3; do
    command -v $tool >/dev/null || { echo "sealed lan: skipped, $tool is missing" >&2; exit 77; }
done
source "$HERE/netlan.sh"
source "$HERE/copies.sh"
lan_up 2 || exit 1

CAPTURE=$LAN_WORK/bridge.pcap
CAPTURE_PID=""
stop_capture() {
    [ -n "$CAPTURE_PID" ] || return 0
    # tcpdump drops what it has not yet read when told to stop: a last datagram across the
    # bridge, once in the file, says everything before it is there too.
    local last deadline=$((SECONDS + 10))
    last=$(letters 32)
    until grep -qaF "$last" "$CAPTURE"; do
        [ $SECONDS -lt $deadline ] || { echo "the capture did not catch up"; break; }
        lan_exec 1 bash -c "echo $last > /dev/udp/$(lan_addr 2)/9"
        sleep 0.2
    done
    kill -INT "$CAPTURE_PID" 2>/dev/null
    wait "$CAPTURE_PID"
    CAPTURE_PID=""
}
trap 'stop_capture; lan_down' EXIT

report() {
    for i in 1 2; do
        echo "== copy $i"
        grep -E '"event":"(transfer|error|chat|private|key)"' "$(copy_out $i)" | grep -v progress |
            tail -30
        cat "$(lan_home $i)/err.txt"
    done
    echo "== tcpdump"
    cat "$LAN_WORK/tcpdump.err"
    if [ -n "${MX_KEEP_OUTPUT:-}" ]; then
        mkdir -p "$MX_KEEP_OUTPUT" && cp -r "$CAPTURE" "$LAN_WORK"/h* "$MX_KEEP_OUTPUT"/
    fi
}
# A step the rest depends on: without it the run ends here.
need() { "$@" || { report; exit 1; }; }
# The output lines of copy I that contain every TEXT.
lines_with() { # I TEXT...
    local lines
    lines=$(cat "$(copy_out "$1")")
    shift
    for text; do lines=$(grep -F -- "$text" <<< "$lines"); done
    [ -n "$lines" ] && echo "$lines"
}
wait_lines() { # I TEXT...
    local deadline=$((SECONDS + 15))
    until lines_with "$@" >/dev/null; do
        [ $SECONDS -lt $deadline ] || { echo "copy $1: no line with: ${*:2}"; return 1; }
        sleep 0.2
    done
}
letters() { tr -dc 'A-Za-z' < /dev/urandom | head -c "$1"; }

# Started before the copies, so their key announcements are in it too; -Z root: the file is in
# a folder only root may write.
ip netns exec "${LAN_ID}-br" tcpdump -i br0 -U -s 0 -B 8192 --immediate-mode -Z root \
    -w "$CAPTURE" 2> "$LAN_WORK/tcpdump.err" &
CAPTURE_PID=$!
deadline=$((SECONDS + 10))
until grep -qs "listening on" "$LAN_WORK/tcpdump.err"; do
    kill -0 $CAPTURE_PID 2>/dev/null && [ $SECONDS -lt $deadline ] ||
        { echo "tcpdump did not start"; cat "$LAN_WORK/tcpdump.err"; exit 1; }
    sleep 0.1
done

A=$(lan_addr 1)
B=$(lan_addr 2)
for i in 1 2; do mkdir -p "$(lan_home $i)/down" "$(lan_home $i)/files"; done
F1=$(lan_home 1)/files
D2=$(lan_home 2)/down
copy_start 1 Ania LogMessages=0
copy_start 2 Bartek LogMessages=0 "DefaultDir=$D2"
for i in 1 2; do need copy_wait "$i" '"state":"running"'; done
need copy_wait_user 1 Bartek
need copy_wait_user 2 Ania
need copy_wait 1 '"kind":"new","nick":"Bartek"'
need copy_wait 2 '"kind":"new","nick":"Ania"'

LINE_MARK=$(letters 48)
PUBLIC_MARK=$(letters 48)
copy_say 1 ".pm Bartek $LINE_MARK"
need wait_lines 2 '"event":"chat"' "\"pane\":\"Ania$A\"" "$LINE_MARK"
need wait_lines 1 '"event":"private"' "\"pane\":\"Bartek$B\"" '"sealed":true'
need wait_lines 2 '"event":"private"' "\"pane\":\"Ania$A\"" '"sealed":true'
copy_say 1 "$PUBLIC_MARK"
need wait_lines 2 '"event":"chat"' '"pane":"public"' "$PUBLIC_MARK"

# Sealed: the offer, and the TCP stream.
SEALED_TAG=$(letters 32)
SEALED=$F1/sealed-$SEALED_TAG.bin
head -c 409717 /dev/urandom > "$SEALED"
copy_say 1 ".send Bartek $SEALED"
need copy_wait_count 2 '"event":"question"' 1
copy_say 2 ".yes"
need twait 2 down done 1
need wait_lines 2 '"action":"done"' "\"name\":\"sealed-$SEALED_TAG.bin\"" '"mode":"tcp"' \
    '"sealed":true'
need cmp "$SEALED" "$D2/sealed-$SEALED_TAG.bin"

# Classic, with sealing off at the sender: its name and bytes travel readable.
copy_say 1 ".set SealFiles 0"
need wait_lines 1 '"event":"setting"' '"name":"SealFiles"' '"value":false'
CONTROL_TAG=$(letters 32)
CONTROL_MARK=$(letters 48)
CONTROL=$F1/classic-$CONTROL_TAG.bin
{ head -c 150001 /dev/urandom; echo "$CONTROL_MARK"; head -c 150001 /dev/urandom; } > "$CONTROL"
copy_say 1 ".send Bartek $CONTROL"
need copy_wait_count 2 '"event":"question"' 2
copy_say 2 ".yes"
need twait 2 down done 2
need wait_lines 2 '"action":"done"' "\"name\":\"classic-$CONTROL_TAG.bin\"" '"mode":"tcp"' \
    '"sealed":false'
need cmp "$CONTROL" "$D2/classic-$CONTROL_TAG.bin"

copy_close 1
copy_close 2
stop_capture
# The packet types say the line and the first offer went sealed; the control texts and file
# show that the capture and its unscrambling would have caught them readable.
need python3 "$HERE/capture_check.py" "$CAPTURE" \
    --present TSealedPriv --present TSealedFileRequest --present "$PUBLIC_MARK" \
    --present "$CONTROL_TAG" --present "$CONTROL_MARK" --present-file "$CONTROL" \
    --absent "$LINE_MARK" --absent "$SEALED_TAG" --absent-file "$SEALED"
echo "sealed lan: ok"
