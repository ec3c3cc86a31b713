#!/usr/bin/env bash
# Files between copies of murmurax-cli: over TCP both ways, compared byte for byte; a hostile
# file name lands inside the download folder; with TCP refused a sealed file is not sent, and a
# classic one goes in blocks, repaired when one is lost; a cancel in the middle of a file leaves
# nothing behind; TCP data from a third address is never written.
set -u
CLI=$1
DATA=$2
source "$(dirname "$0")/netlan.sh"
source "$(dirname "$0")/copies.sh"
lan_up 3 || exit 1
fail=0
check() { "$@" || fail=1; }

same() { cmp -s "$1" "$2" || { echo "$2 differs from $1"; return 1; }; }
# A rule on host I's input (the table "mxt" is made on first use).
nft_rule() {
    local i=$1
    shift
    lan_exec "$i" nft list table inet mxt >/dev/null 2>&1 || {
        lan_exec "$i" nft add table inet mxt &&
            lan_exec "$i" nft add chain inet mxt inp '{ type filter hook input priority 0; }'
    }
    lan_exec "$i" nft add rule inet mxt inp "$@"
}

for i in 1 2; do mkdir -p "$(lan_home $i)/down" "$(lan_home $i)/files"; done
F1=$(lan_home 1)/files
D1=$(lan_home 1)/down
F2=$(lan_home 2)/files
D2=$(lan_home 2)/down
copy_start 1 Ania LogMessages=0 "DefaultDir=$D1"
copy_start 2 Bartek LogMessages=0 "DefaultDir=$D2"
for i in 1 2; do check copy_wait "$i" '"state":"running"'; done
check copy_wait_user 1 Bartek
check copy_wait_user 2 Ania

# TCP, Ania to Bartek and back.
head -c 3000017 /dev/urandom > "$F1/a.bin"
copy_say 1 ".send Bartek $F1/a.bin"
check copy_wait_count 2 '"event":"question"' 1
copy_say 2 ".yes"
check twait 2 down done 1
check twait 1 up done 1
check same "$F1/a.bin" "$D2/a.bin"
[ "$(tcount 1 up started)" = 1 ] && grep '"action":"done"' "$(copy_out 1)" | grep -qF '"mode":"tcp"' ||
    { echo "upload did not go over TCP"; fail=1; }
grep '"action":"done"' "$(copy_out 2)" | grep -qF '"sealed":true' || { echo "not sealed"; fail=1; }

head -c 1048576 /dev/urandom > "$F2/b.bin"
copy_say 2 ".send Ania $F2/b.bin"
check copy_wait_count 1 '"event":"question"' 1
copy_say 1 ".yes"
check twait 1 down done 1
check same "$F2/b.bin" "$D1/b.bin"

# A name with Windows folder parts stays inside the download folder.
printf 'not for outside' > "$F1/..\\..\\evil.txt"
copy_say 1 ".send Bartek $F1/..\\..\\evil.txt"
check copy_wait_count 2 '"event":"question"' 2
copy_say 2 ".yes"
check twait 2 down done 2
check same "$F1/..\\..\\evil.txt" "$D2/evil.txt"
[ -e "$(lan_home 2)/evil.txt" ] || [ -e "$(lan_home 2)/../evil.txt" ] && { echo "evil.txt escaped"; fail=1; }

# TCP refused on Bartek's host: blocks, with one datagram in a hundred to him lost. The rule
# counts from the offer on (the offer itself is the first), so what it drops are blocks; set only
# once the data flowed, it came too late when a fast run had sent every block by then.
nft_rule 2 tcp dport 22989 reject with tcp reset
# Sealed, the file is not sent in blocks, which would carry it readable.
head -c 2000 /dev/urandom > "$F1/s.bin"
copy_say 1 ".send Bartek $F1/s.bin"
check copy_wait_count 2 '"event":"question"' 3
copy_say 2 ".yes"
check twait 1 up failed 1
check twait 2 down cancelled 1
[ -e "$D2/s.bin" ] && { echo "sealed file arrived in blocks"; fail=1; }
# Classic (sealing off at the sender), it goes in blocks.
copy_say 1 ".set SealFiles 0"
head -c 200001 /dev/urandom > "$F1/c.bin"
nft_rule 2 udp dport 22986 numgen inc mod 100 == 50 counter drop
copy_say 1 ".send Bartek $F1/c.bin"
check copy_wait_count 2 '"event":"question"' 4
copy_say 2 ".yes"
check twait 2 down started 3
check twait 2 down done 3 40
check same "$F1/c.bin" "$D2/c.bin"
grep '"action":"done"' "$(copy_out 2)" | tail -1 | grep -qF '"mode":"udp"' || { echo "not in blocks"; fail=1; }
lost=$(lan_exec 2 nft list table inet mxt | grep -o 'counter packets [0-9]*' | grep -o '[0-9]*$')
[ "${lost:-0}" -gt 0 ] || { echo "no block was lost, nothing was repaired"; fail=1; }
lan_exec 2 nft delete rule inet mxt inp handle "$(lan_exec 2 nft -a list table inet mxt | grep numgen | grep -o 'handle [0-9]*' | grep -o '[0-9]*')"

# Bartek cancels in the middle of a file in blocks: both sides stop, no part of it stays.
head -c 10000000 /dev/urandom > "$F1/d.bin"
copy_say 1 ".send Bartek $F1/d.bin"
check copy_wait_count 2 '"event":"question"' 5
progress_before=$(tcount 2 down progress)
copy_say 2 ".yes"
check twait 2 down progress $((progress_before + 1))
copy_say 2 ".cancel down"
check twait 2 down cancelled 2
check twait 1 up cancelled 1
sleep 0.5
[ "$(ls -A "$D2" | sort | tr '\n' ' ')" = "a.bin c.bin evil.txt " ] ||
    { echo "download folder holds: $(ls -A "$D2")"; fail=1; }
lan_exec 2 nft delete table inet mxt

# Bartek accepted, but Ania's copy never hears it (her input drops datagrams): a third host
# connects to Bartek's data port first and its bytes are not written.
nft_rule 1 udp dport 22986 drop
head -c 100000 /dev/urandom > "$F1/e.bin"
copy_say 1 ".send Bartek $F1/e.bin"
check copy_wait_count 2 '"event":"question"' 6
copy_say 2 ".yes"
check twait 2 down accepted 6
head -c 5000 /dev/zero > "$(lan_home 3)/junk"
lan_exec 3 socat -u "FILE:$(lan_home 3)/junk" "TCP:$(lan_addr 2):22989" 2>/dev/null
check copy_wait 2 "from $(lan_addr 3) was refused"
progress_before=$(tcount 2 down progress)
sleep 0.5
[ "$(tcount 2 down progress)" = "$progress_before" ] || { echo "stranger's bytes counted"; fail=1; }
copy_say 2 ".cancel down"
check twait 2 down cancelled 3
lan_exec 1 nft delete table inet mxt
copy_say 1 ".cancel up"
check twait 1 up cancelled 2
[ "$(ls -A "$D2" | sort | tr '\n' ' ')" = "a.bin c.bin evil.txt " ] ||
    { echo "download folder holds: $(ls -A "$D2")"; fail=1; }

copy_close 1
copy_close 2
if [ $fail != 0 ]; then
    for i in 1 2; do echo "== copy $i"; grep -E '"event":"(transfer|error|chat)"' "$(copy_out $i)" | grep -v progress | tail -40; cat "$(lan_home $i)/err.txt"; done
fi
[ $fail = 0 ] && echo "transfer lan: ok"
exit $fail
