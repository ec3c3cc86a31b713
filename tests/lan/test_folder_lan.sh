#!/usr/bin/env bash
# Folders between copies of murmurax-cli in windows-1250: a tree with nested folders, an empty
# folder, a 0-byte file and Polish names goes both ways and arrives identical, file by file; an
# existing folder is replaced only after a second yes; a folder of 300 files leaves no closed
# connection waiting in TIME_WAIT at either end, and the proxy both copies find in their
# environment never sees a data connection; a hostile sender announces paths that try to leave
# the receiver's folder: each is refused and nothing appears outside it.
set -u
CLI=$1
DATA=$2
HOSTILE=$3
source "$(dirname "$0")/netlan.sh"
source "$(dirname "$0")/copies.sh"
lan_up 3 || exit 1
fail=0
check() { "$@" || fail=1; }

# Both trees hold the same entries (empty folders included) with the same contents.
same_tree() {
    diff -r "$1" "$2" >/dev/null || { echo "trees differ: $1 $2"; diff -r "$1" "$2" | head; return 1; }
    [ "$(cd "$1" && find . | LC_ALL=C sort)" = "$(cd "$2" && find . | LC_ALL=C sort)" ] ||
        { echo "entries differ: $1 $2"; return 1; }
}
make_tree() {
    mkdir -p "$1/sub/głębiej" "$1/pusty folder" "$1/zażółć gęślą"
    head -c 300000 /dev/urandom > "$1/a.bin"
    : > "$1/zero.txt"
    echo "zagnieżdżony" > "$1/sub/głębiej/c.txt"
    head -c 4096 /dev/urandom > "$1/sub/b.bin"
    echo "jaźń" > "$1/zażółć gęślą/jaźń.txt"
}

# A proxy on host 3 that takes connections and never answers; whatever reaches it is kept.
PROXIED=$LAN_WORK/proxied.txt
: > "$PROXIED"
lan_exec 3 timeout 110 socat -u TCP-LISTEN:3128,reuseaddr,fork "OPEN:$PROXIED,append" &
export http_proxy=http://$(lan_addr 3):3128 https_proxy=http://$(lan_addr 3):3128
export all_proxy=socks5://$(lan_addr 3):3128
export HTTP_PROXY=$http_proxy HTTPS_PROXY=$https_proxy ALL_PROXY=$all_proxy
unset no_proxy NO_PROXY

TREES=$LAN_WORK/trees
make_tree "$TREES/Paczka"
make_tree "$TREES/Odpowiedź"
echo extra > "$TREES/Odpowiedź/sub/extra.txt"
for i in 1 2; do mkdir -p "$(lan_home $i)/down"; done
copy_start 1 Ania LogMessages=0 CodePage=windows-1250 "DefaultDir=$(lan_home 1)/down"
copy_start 2 Bartek LogMessages=0 CodePage=windows-1250 "DefaultDir=$(lan_home 2)/down"
for i in 1 2; do check copy_wait "$i" '"state":"running"'; done
check copy_wait_user 1 Bartek
check copy_wait_user 2 Ania

# Ania to Bartek.
copy_say 1 ".send Bartek $TREES/Paczka"
check copy_wait_count 2 '"event":"question"' 1
copy_say 2 ".yes"
check twait 1 up done 1
check twait 2 down done 1
check same_tree "$TREES/Paczka" "$(lan_home 2)/down/Paczka"
grep '"action":"done"' "$(copy_out 1)" | grep -qF '"files":5' ||
    { echo "the sender's end does not count 5 files"; fail=1; }
grep '"direction":"down"' "$(copy_out 2)" | grep -qF '"file":"sub/głębiej/c.txt"' ||
    { echo "the receiver never named the current file"; fail=1; }

# Many small files, each over a connection of its own.
for ((f = 0; f < 300; f++)); do
    mkdir -p "$TREES/Wiele/d$((f % 7))"
    printf '%*d' $((1 + f * 37 % 3000)) "$f" > "$TREES/Wiele/d$((f % 7))/f$f"
done
copy_say 1 ".send Bartek $TREES/Wiele"
check copy_wait_count 2 '"event":"question"' 2
copy_say 2 ".yes"
check twait 1 up done 2
check twait 2 down done 2
check same_tree "$TREES/Wiele" "$(lan_home 2)/down/Wiele"
for i in 1 2; do
    waiting=$(lan_exec "$i" ss -tanH state time-wait '( sport = :22989 or dport = :22989 )' | wc -l)
    [ "$waiting" = 0 ] || { echo "host $i keeps $waiting data connections in TIME_WAIT"; fail=1; }
done
[ -s "$PROXIED" ] && { echo "a data connection went through the proxy"; fail=1; }

# The same folder again: Bartek's copy exists now, so a second question comes; no leaves it as
# it is and Ania sees the refusal, a second yes replaces the files of the same names.
PACZKA="$(lan_home 2)/down/Paczka"
echo stary > "$PACZKA/zero.txt"
copy_say 1 ".send Bartek $TREES/Paczka"
check copy_wait_count 2 '"event":"question"' 3
copy_say 2 ".yes"
check copy_wait_count 2 '"event":"question"' 4
grep -F '"event":"question"' "$(copy_out 2)" | tail -1 | grep -qF 'already exists' ||
    { echo "no question about the existing folder"; fail=1; }
copy_say 2 ".no"
check twait 1 up refused 1
[ "$(cat "$PACZKA/zero.txt")" = stary ] || { echo "a no still replaced a file"; fail=1; }
copy_say 1 ".send Bartek $TREES/Paczka"
check copy_wait_count 2 '"event":"question"' 5
copy_say 2 ".yes"
check copy_wait_count 2 '"event":"question"' 6
copy_say 2 ".yes"
check twait 1 up done 3
check same_tree "$TREES/Paczka" "$PACZKA"

# Bartek to Ania.
copy_say 2 ".send Ania $TREES/Odpowiedź"
check copy_wait_count 1 '"event":"question"' 1
copy_say 1 ".yes"
check twait 2 up done 1
check twait 1 down done 1
check same_tree "$TREES/Odpowiedź" "$(lan_home 1)/down/Odpowiedź"

# Eve's escapes, each in a folder offer of its own that Bartek accepts.
lan_exec 3 "$HOSTILE" --local "$(lan_addr 3)" --nick Eve --to Bartek --target "$(lan_addr 2)" \
    --absolute "$(lan_home 2)/evil-absolute" > "$LAN_WORK/hostile.txt" 2>&1 &
hostile=$!
asked=$(copy_count 2 '"event":"question"')
while kill -0 $hostile 2>/dev/null; do
    if [ "$(copy_count 2 '"event":"question"')" -gt "$asked" ]; then
        asked=$((asked + 1))
        copy_say 2 ".yes"
    fi
    sleep 0.1
done
wait $hostile
# Every escape's name holds "evil": none may exist anywhere in the test's folders.
evil=$(find "$LAN_WORK" -name '*evil*' 2>/dev/null)
[ -z "$evil" ] || { echo "escapes created:"; echo "$evil"; fail=1; }
grep -q '^DONE' "$LAN_WORK/hostile.txt" || { echo "the hostile sender did not finish"; fail=1; }
grep -vE '^(REFUSED|DONE)' "$LAN_WORK/hostile.txt" && { echo "an escape was not refused"; fail=1; }
[ "$(tcount 2 down failed)" -ge 13 ] || { echo "not every escape reported as failed"; fail=1; }

for i in 1 2; do copy_close "$i"; done
if [ $fail != 0 ]; then
    for i in 1 2; do echo "--- copy $i"; tail -30 "$(copy_out "$i")"; tail -5 "$(lan_home "$i")/err.txt"; done
    cat "$LAN_WORK/hostile.txt"
fi
[ $fail = 0 ] && echo "folder lan: ok"
exit $fail
