#!/usr/bin/env bash
# Two copies of murmurax-cli in two namespaces: Bob goes away, Ann asks him why, he comes back;
# Ann renames herself while a private conversation is open and Bob's pane follows; Bob ignores
# Ann and Ann's copy shows that she is ignored; ".info" lists both copies with an answer time.
set -u
CLI=$1
DATA=$2
source "$(dirname "$0")/netlan.sh"
source "$(dirname "$0")/copies.sh"
lan_up 2 || exit 1
fail=0
check() { "$@" || fail=1; }
A=$(lan_addr 1)

copy_start 1 Ann LogMessages=0
copy_start 2 Bob LogMessages=0
for i in 1 2; do
    check copy_wait "$i" '"state":"running"'
    for nick in Ann Bob; do check copy_wait_user "$i" "$nick"; done
done

echo "-- away, asked why, back"
copy_say 2 "/away gone fishing"
check copy_wait 1 '"nick":"Bob","status":1'
copy_say 1 ".awayreason Bob"
check copy_wait 1 'Bob is away: gone fishing ('
copy_say 2 ".back"
check copy_wait 1 '"nick":"Bob","status":0'

echo "-- a rename with an open private conversation"
copy_say 1 ".pm Bob before"
check copy_wait 2 '[Ann]   before'
copy_say 1 "/nick Anna"
check copy_wait 2 "\"pane\":\"Anna$A\""
check copy_wait 2 '"nick":"Anna","status":0'
copy_say 1 ".pm Bob after"
check copy_wait 2 '[Anna]   after'
grep -F '[Anna]   after' "$(copy_out 2)" | grep -qF "\"pane\":\"Anna$A\"" ||
    { echo "the line after the rename is not in the renamed pane"; fail=1; }
created=$(grep '"event":"private"' "$(copy_out 2)" | grep -c '"action":"created"')
[ "$created" = 1 ] || { echo "Bob's copy opened $created conversations instead of one"; fail=1; }

echo "-- ignoring"
copy_say 2 ".ignore Anna"
check copy_wait 1 '"nick":"Bob","status":3'
copy_say 2 ".ignored"
check copy_wait 2 '"event":"ignored","nicks":["Anna"]'

echo "-- user information"
copy_say 1 ".info"
check copy_wait_count 1 '"event":"info"' 2
for nick in Anna Bob; do
    grep '"event":"info"' "$(copy_out 1)" | grep -F "\"nick\":\"$nick\"" |
        grep -qE '"delayMs":[0-9]+' || { echo "no answer time for $nick"; fail=1; }
done

copy_say 1 ".quit"
copy_say 2 ".quit"
copy_close 1
copy_close 2
if [ $fail = 0 ]; then
    echo "status lan: ok"
else
    for i in 1 2; do
        echo "--- host $i"
        grep -vE '"event":"packet"' "$(copy_out "$i")" | tail -20
        tail -5 "$(lan_home "$i")/err.txt"
    done
fi
[ -n "${MX_KEEP_OUTPUT:-}" ] && mkdir -p "$MX_KEEP_OUTPUT" && cp -r "$LAN_WORK"/h* "$MX_KEEP_OUTPUT"/
exit $fail
