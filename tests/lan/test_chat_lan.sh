#!/usr/bin/env bash
# Two copies of murmurax-cli talk in the public room: plain, "/me" and styled lines reach both
# panes once each, in the sender's colour; a fourth repeat inside ten seconds is not shown; the
# terminal's ".find" searches the public lines.
set -u
CLI=$1
DATA=$2
source "$(dirname "$0")/netlan.sh"
source "$(dirname "$0")/copies.sh"
lan_up 2 || exit 1
fail=0
check() { "$@" || fail=1; }

copy_start 1 Ania LogMessages=0 ColorR=200 ColorG=0 ColorB=0
copy_start 2 Bartek LogMessages=0 ColorR=0 ColorG=0 ColorB=160
for i in 1 2; do check copy_wait "$i" '"state":"running"'; done
check copy_wait_user 1 Bartek
check copy_wait_user 2 Ania

copy_say 1 "dzien dobry"
copy_say 2 "/me waves"
copy_say 1 "/bu important"
copy_say 2 "/i quietly"
for n in 1 2 3 4; do copy_say 1 "again"; done
copy_say 2 "last line"
for i in 1 2; do
    check copy_wait "$i" '"text":"[Bartek]   last line"'
    check copy_wait "$i" '"color":"#c80000","event":"chat","italic":false,"pane":"public","text":"[Ania]   dzien dobry","underline":false'
    check copy_wait "$i" '{"bold":true,"color":"#0000a0","event":"chat","italic":false,"pane":"public","text":"Bartek waves"'
    # Only the message part is underlined or italic; the prefix keeps bold or plain.
    check copy_wait "$i" '{"bold":true,"color":"#c80000","event":"chat","italic":false,"pane":"public","prefixBold":true,"prefixItalic":false,"prefixLength":9,"prefixUnderline":false,"text":"[Ania]   important","underline":true}'
    check copy_wait "$i" '{"bold":false,"color":"#0000a0","event":"chat","italic":true,"pane":"public","prefixBold":false,"prefixItalic":false,"prefixLength":11,"prefixUnderline":false,"text":"[Bartek]   quietly","underline":false}'
    for line in '[Ania]   dzien dobry' 'Bartek waves' '[Ania]   important' '[Bartek]   last line'; do
        [ "$(copy_count "$i" "\"text\":\"$line\"")" = 1 ] || { echo "copy $i: '$line' not shown exactly once"; fail=1; }
    done
    [ "$(copy_count "$i" '"text":"[Ania]   again"')" = 3 ] || { echo "copy $i: the repeat limit did not hold"; fail=1; }
done

# Settings typed in the terminal: a bad value is refused and changes nothing, a good one is
# used at once by the next line.
copy_say 1 ".set ColorG 256"
check copy_wait 1 '{"event":"error","text":"ColorG must be a whole number from 0 to 255."}'
copy_say 1 ".set ColorG 10"
check copy_wait 1 '{"event":"setting","name":"ColorG","value":10}'
copy_say 1 "in a new colour"
check copy_wait 2 '"color":"#c80a00","event":"chat","italic":false,"pane":"public","text":"[Ania]   in a new colour"'
copy_say 2 ".get Nick"
check copy_wait 2 '{"event":"setting","name":"Nick","value":"Bartek"}'

# ".find" prints the public lines that hold the text, in any letter case; "/lstantiflooder.visible"
# prints the flood counter's keys.
copy_say 2 ".find IMPORTANT"
check copy_wait 2 '{"event":"found","lines":["[Ania]   important"],"text":"IMPORTANT"}'
copy_say 2 ".find"
check copy_wait 2 '"event":"error","text":"Type the text to look for after .find"'
copy_say 1 "/lstantiflooder.visible true"
check copy_wait 1 '"event":"list","items":['

copy_close 1
copy_close 2
if [ $fail != 0 ]; then
    for i in 1 2; do echo "== copy $i"; grep '"event":"chat"' "$(copy_out $i)"; cat "$(lan_home $i)/err.txt"; done
fi
[ $fail = 0 ] && echo "chat lan: ok"
exit $fail
