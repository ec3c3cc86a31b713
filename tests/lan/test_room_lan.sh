#!/usr/bin/env bash
# Three copies of murmurax-cli in three namespaces: they see each other join; a second copy for the
# same user brings the first to the front and stops without a packet; one closes in order
# and the others show its leave line; one is killed and the others show its time-out line within
# two check intervals; it starts again and comes back; SIGTERM closes a copy in order.
set -u
CLI=$1
DATA=$2
source "$(dirname "$0")/netlan.sh"
source "$(dirname "$0")/copies.sh"
lan_up 3 || exit 1
fail=0
check() { "$@" || fail=1; }

# A check every 6 s, keep-alives every 5 s: a silent copy is gone after 6 to 12 s.
settings=(TimeoutTime=12 LogMessages=0)
copy_start 1 Ania "${settings[@]}"
check copy_wait 1 '"state":"running"'
copy_start 2 Bartek "${settings[@]}"
copy_start 3 Celina "${settings[@]}"
for i in 1 2 3; do
    # Until start-up has finished a copy ignores leave packets, so wait for it.
    check copy_wait "$i" '"state":"running"'
    for nick in Ania Bartek Celina; do check copy_wait_user "$i" "$nick"; done
done
# The first copy heard the others join and shows it.
check copy_wait 1 "Bartek ("
check copy_wait 1 "Celina ("

echo "-- a second copy for the same user"
home=$(lan_home 1)
lan_exec 1 timeout 20 "$CLI" --json --settings "$home/settings.ini" --home "$home/prog" \
    < /dev/null > "$home/second.txt" 2>&1
rc=$?
[ $rc = 0 ] && grep -q "already running" "$home/second.txt" ||
    { echo "the second copy did not stop as it should (rc $rc):"; cat "$home/second.txt"; fail=1; }
check copy_wait 1 '"state":"front"' 5
sleep 1
[ "$(copy_count 2 'Ania (')" = 0 ] || { echo "the second copy sent a packet"; fail=1; }

echo "-- orderly close"
copy_say 3 "bye all"
copy_close 3
for i in 1 2; do
    check copy_wait "$i" "[Celina]   bye all"
    check copy_wait "$i" "Celina left the room at"
done

echo "-- killed copy times out"
copy_kill 2
check copy_wait 1 "Bartek stopped responding at" 20
[ "$(copy_count 1 'Bartek left the room')" = 0 ] || { echo "a killed copy sent a leave line"; fail=1; }

echo "-- it comes back"
copy_start 2 Bartek "${settings[@]}"
check copy_wait_count 1 "Bartek (" 2 10
# Its output file holds the first run too, so its second start-up ends at the second "running".
check copy_wait_count 2 '"state":"running"' 2 10

echo "-- SIGTERM closes in order"
copy_term 1
check copy_wait 2 "Ania left the room at" 10
copy_close 2
if [ $fail != 0 ]; then
    for i in 1 2 3; do echo "== copy $i"; cat "$(copy_out $i)"; cat "$(lan_home $i)/err.txt"; done
fi
[ $fail = 0 ] && echo "room lan: ok"
exit $fail
