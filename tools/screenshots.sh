#!/usr/bin/env bash
# Takes screenshots of the desktop program under Xvfb: tools/screenshots.sh [BUILD_DIR] [OUT_DIR]
# The program broadcasts as soon as it starts, so it runs inside a test network namespace with a
# second copy (the terminal program) beside it, which joins the room, says a few lines and sends a
# private line, so the private window shows too.
# Needs root, xvfb, x11-apps, xdotool, xterm and imagemagick. Writes OUT_DIR/main-<skin>-<scale>.png, and
# OUT_DIR/options-<language>-<page>.png for every page of the options dialog in every shipped
# language (drawn off screen by a copy on the in-memory LAN, so no namespace is needed for it).
# OUT_DIR/private-find.png shows a private window with a long partner nick (a third copy) and
# the find dialog open over the public pane (typed with xdotool). OUT_DIR/transfer-*.png show a
# file transfer (drawn off screen by two cores on the loopback network), OUT_DIR/terminal-json.png
# the terminal program with --json in an xterm.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(realpath "${1:-build/release}")
OUT=$(realpath -m "${2:-build/screenshots}")
mkdir -p "$OUT"
APP="$BUILD/src/app"
DATA=$(realpath data)

"$BUILD/tests/gui/mx-options-shots" "$OUT"
"$BUILD/tests/gui/mx-transfer-shots" "$OUT"

source tests/lan/netlan.sh
CLI="$APP/murmurax-cli"
source tests/lan/copies.sh
lan_up 3

display=:$((70 + $$ % 20))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; lan_down' EXIT
sleep 1

copy_start 2 Bartek LogMessages=0 ColorR=0 ColorG=0 ColorB=160

# A partner with a nick too long for the private caption, and the find dialog open.
longnick=Maksymilian_Bartholomew_von_Wielkopolska
copy_start 3 "$longnick" LogMessages=0 ColorR=120 ColorG=0 ColorB=90
home=$(lan_home 1)
mkdir -p "$home/gui"
ln -sfn "$DATA/lngs" "$home/gui/lngs"
[ -d "$DATA/skins" ] && ln -sfn "$DATA/skins" "$home/gui/skins"
printf '[General]\nNick=Nina\nIPAddress=%s\nSkin=default\nSize=100\nLogMessages=0\n' \
    "$(lan_addr 1)" > "$home/gui.ini"
lan_exec 1 env DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    "$APP/murmurax" --settings "$home/gui.ini" --home "$home/gui" >/dev/null 2>&1 &
gui=$!
copy_wait_user 2 Nina 20
copy_wait_user 3 Nina 20
copy_say 2 "Hello Nina, look at www.example.org"
copy_say 2 "Look again: the find dialog marks this line"
copy_say 3 ".pm Nina Hi Nina, my nick is far too long for this caption"
sleep 3
# Focus the main window and open the find dialog with a search text.
if main=$(DISPLAY="$display" xdotool search --name '^MurMurax$' | head -n 1) && [ -n "$main" ]; then
    DISPLAY="$display" xdotool windowfocus --sync "$main" 2>/dev/null || true
    DISPLAY="$display" xdotool key ctrl+f
    sleep 1
    DISPLAY="$display" xdotool type --delay 50 "Look"
    DISPLAY="$display" xdotool key Return
    sleep 2
fi
xwd -root -silent -display "$display" | /usr/bin/convert xwd:- png:"$OUT/private-find.png"
echo "wrote $OUT/private-find.png"
pkill -P "$gui" 2>/dev/null || true
kill "$gui" 2>/dev/null || true
wait "$gui" 2>/dev/null || true
copy_close 3
sleep 1

# A new nick for every shot, so the second copy sees each one join afresh.
nicks=(Ania Ola Ewa Iza Zosia Kasia Ula Hania)
round=0
skins=$(ls "$DATA/skins" 2>/dev/null || echo default)
for skin in $skins; do
    for scale in 100 160; do
        nick=${nicks[round % ${#nicks[@]}]}
        round=$((round + 1))
        home=$(lan_home 1)
        rm -rf "$home/gui" && mkdir -p "$home/gui"
        ln -s "$DATA/lngs" "$home/gui/lngs"
        [ -d "$DATA/skins" ] && ln -s "$DATA/skins" "$home/gui/skins"
        [ -d "$DATA/sounds" ] && ln -s "$DATA/sounds" "$home/gui/sounds"
        printf '[General]\nNick=%s\nIPAddress=%s\nSkin=%s\nSize=%s\nLogMessages=0\n' \
            "$nick" "$(lan_addr 1)" "$skin" "$scale" > "$home/gui.ini"
        lan_exec 1 env DISPLAY="$display" QT_QPA_PLATFORM=xcb \
            "$APP/murmurax" --settings "$home/gui.ini" --home "$home/gui" >/dev/null 2>&1 &
        gui=$!
        copy_wait_user 2 "$nick" 20
        copy_say 2 "Hello $nick, look at www.example.org"
        copy_say 2 "/me waves"
        copy_say 2 "/bu an important line"
        # A private line opens the private window beside the main one.
        copy_say 2 ".pm $nick Hi $nick, this one is just for you"
        sleep 4
        xwd -root -silent -display "$display" | /usr/bin/convert xwd:- png:"$OUT/main-$skin-$scale.png"
        echo "wrote $OUT/main-$skin-$scale.png"
        pkill -P "$gui" 2>/dev/null || true
        kill "$gui" 2>/dev/null || true
        wait "$gui" 2>/dev/null || true
        sleep 1
    done
done

# The terminal program with --json in an xterm beside the second copy, which says hello.
home=$(lan_home 1)
printf '[General]\nNick=Wanda\nIPAddress=%s\nLogMessages=0\n' "$(lan_addr 1)" > "$home/term.ini"
rm -rf "$home/term" && mkdir -p "$home/term" && ln -s "$DATA/lngs" "$home/term/lngs"
lan_exec 1 env DISPLAY="$display" xterm -geometry 160x18+0+0 -fa Monospace -fs 8 -title terminal \
    -e sh -c '"$0" --json --settings "$1" --home "$2" | tee "$2/out.jsonl"' \
    "$CLI" "$home/term.ini" "$home/term" >/dev/null 2>&1 &
term=$!
copy_wait_user 2 Wanda 20
copy_say 2 "hello Wanda"
copy_say 2 "/me waves"
for _ in $(seq 20); do grep -q waves "$home/term/out.jsonl" 2>/dev/null && break; sleep 0.5; done
sleep 1
window=$(DISPLAY="$display" xdotool search --name '^terminal$' | head -n 1)
xwd -silent -display "$display" -id "$window" | /usr/bin/convert xwd:- png:"$OUT/terminal-json.png"
echo "wrote $OUT/terminal-json.png"
pkill -P "$term" 2>/dev/null || true
kill "$term" 2>/dev/null || true
wait "$term" 2>/dev/null || true

copy_close 2
