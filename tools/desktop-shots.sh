#!/usr/bin/env bash
# Pictures of the desktop program as a user meets it, under Xvfb with a window manager (twm):
#   tools/desktop-shots.sh [BUILD_DIR] [OUT_DIR] [LANGUAGE]
# The program broadcasts as soon as it starts, so it runs inside a test network namespace, with
# the terminal program beside it as the partner (Bartosz). Writes, for LANGUAGE (English):
#   OUT_DIR/desktop-LANGUAGE-question.png  Bartosz offers a 3 GB file: the question with its size
#   OUT_DIR/desktop-LANGUAGE-download.png  the download window beside the main window, rate shown
#   OUT_DIR/desktop-LANGUAGE-done.png      the finished transfer: the line and the window that
#                                          opens the file or its folder
# Needs root, xvfb, twm, xdotool, nftables and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(realpath "${1:-build/release}")
OUT=$(realpath -m "${2:-build/screenshots}")
LANGUAGE=${3:-English}
mkdir -p "$OUT"
APP="$BUILD/src/app"
DATA=$(realpath data)
CLI="$APP/murmurax-cli"
source tests/lan/netlan.sh
source tests/lan/copies.sh
lan_up 2

display=:$((50 + $$ % 20))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
rc=$(lan_home 1)/twmrc
# Placed where the program asks, titled in the X core font every X server has.
printf 'RandomPlacement\nUsePPosition "on"\nNoGrabServer\nDecorateTransients\n' > "$rc"
for font in TitleFont ResizeFont MenuFont IconFont IconManagerFont; do
    printf '%s "fixed"\n' "$font" >> "$rc"
done
sleep 1
DISPLAY="$display" LANG=C twm -f "$rc" >/dev/null 2>&1 &
wm=$!
trap 'cat "$(lan_home 2)/err.txt" >&2 2>/dev/null; kill $wm $xvfb 2>/dev/null; lan_down' EXIT

shot() {
    xwd -root -silent -display "$display" | /usr/bin/convert xwd:- png:"$OUT/desktop-$LANGUAGE-$1.png"
    echo "wrote $OUT/desktop-$LANGUAGE-$1.png"
}
key() { DISPLAY="$display" xdotool "$@"; }
# twm gives the keyboard to the window under the pointer: the newest window named $1 gets both.
focus() {
    local window
    window=$(key search --onlyvisible --name "$1" | tail -n 1)
    [ -n "$window" ] || return 0
    key mousemove --window "$window" 20 40
    key windowfocus "$window" 2>/dev/null || true
}

# Bartosz sends slowly: the receiving side takes at most 20 MB a second of file data.
lan_exec 1 nft add table inet shots
lan_exec 1 nft add chain inet shots inp '{ type filter hook input priority 0; }'
lan_exec 1 nft add rule inet shots inp tcp dport 22989 limit rate over 20 mbytes/second drop

copy_start 2 Bartosz LogMessages=0 ColorR=0 ColorG=0 ColorB=160
home=$(lan_home 1)
mkdir -p "$home/gui" "$home/in"
ln -sfn "$DATA/lngs" "$home/gui/lngs"
[ -d "$DATA/skins" ] && ln -sfn "$DATA/skins" "$home/gui/skins"
printf '[General]\nNick=Nina\nIPAddress=%s\nSkin=default\nSize=100\nLogMessages=0\nLanguage=%s\nDefaultDir=%s\nAutoAwayTime=0\n' \
    "$(lan_addr 1)" "$LANGUAGE" "$home/in" > "$home/gui.ini"
lan_exec 1 env DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    "$APP/murmurax" --settings "$home/gui.ini" --home "$home/gui" >/dev/null 2>&1 &
gui=$!
copy_wait_user 2 Nina 20
copy_say 2 "Hello Nina, I am sending you the film"
# A sparse file: 3 GB on the sender's disk costs nothing.
truncate -s 3000000000 "$(lan_home 2)/film.mkv"
copy_say 2 ".send Nina $(lan_home 2)/film.mkv"
sleep 3
shot question
# Return is the question's default button: yes.
focus '^MurMurax$'
key key Return
sleep 6
shot download
copy_say 2 ".cancel up"
sleep 2

# A small file that arrives at once: the finished window.
head -c 300000 /dev/urandom > "$(lan_home 2)/notes.txt"
copy_say 2 ".send Nina $(lan_home 2)/notes.txt"
sleep 2
focus '^MurMurax$'
key key Return
sleep 3
shot done

kill "$gui" 2>/dev/null || true
wait "$gui" 2>/dev/null || true
copy_term 2
