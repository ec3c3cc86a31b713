#!/usr/bin/env bash
# Two probes in two namespaces: each hears its own broadcast and the other's, with the right
# sender address, and a unicast reaches only its peer.
set -u
PROBE=$1
source "$(dirname "$0")/netlan.sh"
lan_up 3 || exit 1
A=$(lan_addr 1); B=$(lan_addr 2)
OUT=$(lan_home 1)
lan_exec 1 "$PROBE" --local "$A" --broadcast from-a --unicast "$B=direct-to-b" > "$OUT/a.txt" &
lan_exec 2 "$PROBE" --local "$B" --broadcast from-b > "$OUT/b.txt" &
lan_exec 3 "$PROBE" --local "$(lan_addr 3)" > "$OUT/c.txt" &
wait
fail=0
expect() { # file line
    if ! grep -qxF "$2" "$1"; then echo "missing in $(basename "$1"): $2"; fail=1; fi
}
expect "$OUT/a.txt" "RECV $A from-a"
expect "$OUT/a.txt" "RECV $B from-b"
expect "$OUT/b.txt" "RECV $B from-b"
expect "$OUT/b.txt" "RECV $A from-a"
expect "$OUT/b.txt" "RECV $A direct-to-b"
expect "$OUT/c.txt" "RECV $A from-a"
if grep -q direct "$OUT/c.txt" "$OUT/a.txt"; then echo "unicast reached a third host"; fail=1; fi
if grep -q FAIL "$OUT"/*.txt; then grep FAIL "$OUT"/*.txt; fail=1; fi
[ $fail = 0 ] && echo "udp lan: ok" || { head -50 "$OUT"/*.txt; }
exit $fail
