#!/usr/bin/env bash
# A relay bridging its LAN under load, in an isolated test LAN (one network namespace per host;
# needs root; bounded: everything is killed and the namespaces removed at the end).
#
#   bench/lan/relay_lan_bench.sh BUILD_DIR DATA [LAN_COPIES=50] [CLIENTS=1000] [SECONDS=60] [tls|plain]
#
# Host 1 runs murmurax-relay with --lan on its LAN address and bench_relay's simulated remote
# clients on its loopback (TLS sessions unless "plain"); hosts 2.. run LAN_COPIES copies of
# murmurax-cli in LAN mode. The remote clients send 100 lines a second in all (each client one
# line every CLIENTS/100 s); five LAN copies (or all, if fewer) each say a line once a second
# carrying its send time.
# Measured: a LAN line to the last remote client (bench_relay), a remote line to the last of the
# five timed LAN copies (their output stamped as it is printed), the relay's CPU and memory.
# KEEP=DIR keeps a copy of the hosts' files (outputs, settings) there.
set -u
BUILD=$(realpath "$1")
DATA=$2
COPIES=${3:-50}
CLIENTS=${4:-1000}
RUN_SECONDS=${5:-60}
MODE=${6:-tls}
CLI="$BUILD/src/app/murmurax-cli"
RELAY="$BUILD/src/app/murmurax-relay"
BENCH="$BUILD/bench/bench_relay"
TIMED=$((COPIES < 5 ? COPIES : 5))
source "$(dirname "$0")/../../tests/lan/netlan.sh"
source "$(dirname "$0")/../../tests/lan/copies.sh"
lan_up $((COPIES + 1)) || exit 1

# Each output line of a timed copy gets the time it was printed (CLOCK_MONOTONIC, µs), the
# clock bench_relay uses too: namespaces share the kernel's clock.
STAMP="$LAN_WORK/stamp.py"
cat > "$STAMP" <<'EOF'
import sys, time
out = sys.stdout.buffer
for line in sys.stdin.buffer:
    out.write(b"%d " % (time.monotonic_ns() // 1000) + line)
    out.flush()
EOF
REAL_CLI=$CLI
TIMED_CLI="$LAN_WORK/timed-cli.sh"
printf '#!/bin/sh\n"%s" "$@" | python3 -u "%s"\n' "$REAL_CLI" "$STAMP" > "$TIMED_CLI"
chmod +x "$TIMED_CLI"

for ((i = 2; i <= COPIES + 1; i++)); do
    if ((i <= TIMED + 1)); then CLI=$TIMED_CLI; else CLI=$REAL_CLI; fi
    copy_start "$i" "lan$i" LogMessages=0 LogPrivMessages=0
done
CLI=$REAL_CLI
sleep 3

# The timed copies say "T<send time>" once a second, spread over the second.
SAY="$LAN_WORK/say.py"
cat > "$SAY" <<'EOF'
import os, sys, time
fifo, offset, seconds = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
time.sleep(offset)
end = time.monotonic() + seconds
pipe = open(fifo, "w")
def nul_when_scrambled(text, key="70461"):
    # The copy scrambles the text with the body key from its end; bench_relay reads the text
    # back to the field's NUL, so a NUL inside would cut it: pad with spaces instead.
    extended = "%d%s%d" % (len(key), key, len(text))
    return any(ord(text[len(text) - 1 - j]) == ord(extended[j % len(extended)])
               for j in range(len(text)))
while time.monotonic() < end:
    text = "T%d" % (time.monotonic_ns() // 1000)
    while nul_when_scrambled(text):
        text += " "
    pipe.write(text + "\n")
    pipe.flush()
    time.sleep(1)
EOF
TLS_ARGS=()
[ "$MODE" = tls ] && TLS_ARGS=(--tls "$LAN_WORK/cert")
mkdir -p "$LAN_WORK/cert"
INTERVAL=$((CLIENTS * 10)) # ms: 100 lines a second in all
lan_exec 1 "$BENCH" --relay "$RELAY" --clients "$CLIENTS" --seconds "$RUN_SECONDS" \
    --interval-ms "$INTERVAL" --lan "$(lan_addr 1)" --sent-log "$LAN_WORK/sent.txt" \
    "${TLS_ARGS[@]}" > "$LAN_WORK/bench.txt" 2>&1 &
BENCH_PID=$!
# bench_relay logs its clients in first (a few seconds), then sends for RUN_SECONDS.
sleep 8
for ((i = 2; i <= TIMED + 1; i++)); do
    python3 "$SAY" "$(lan_home "$i")/in" "0.$((i * 2))" "$((RUN_SECONDS - 10))" &
done
wait "$BENCH_PID"
cat "$LAN_WORK/bench.txt"

# A remote line "L<n>" to the last of the timed LAN copies.
python3 - "$LAN_WORK/sent.txt" "$TIMED" $(for ((i = 2; i <= TIMED + 1; i++)); do copy_out "$i"; done) <<'EOF'
import json, re, sys
sent = {}
for line in open(sys.argv[1]):
    n, at = line.split()
    if int(at) > 0:
        sent[int(n)] = int(at)
timed = int(sys.argv[2])
last = {}
seen = {}
for path in sys.argv[3:]:
    for line in open(path, errors="replace"):
        stamp, _, rest = line.partition(" ")
        match = re.search(r'"text":"\[[^\]]*\] +L(\d+) *"', rest)
        if not match or '"event":"chat"' not in rest:
            continue
        n = int(match.group(1))
        if n in sent:
            last[n] = max(last.get(n, 0), int(stamp))
            seen[n] = seen.get(n, 0) + 1
delays = sorted((last[n] - sent[n]) / 1000 for n in last if seen[n] >= timed)
missing = sum(1 for n in sent if seen.get(n, 0) < timed)
def pct(p):
    return delays[min(len(delays) - 1, int(p * (len(delays) - 1) + 0.5))] if delays else 0
print("remote lines to the last of %d timed LAN copies: %d timed, %d not shown by all, "
      "median %.1f ms, p99 %.1f ms, max %.1f ms" % (timed, len(delays), missing, pct(0.5),
                                                   pct(0.99), pct(1.0)))
EOF
[ -z "${KEEP:-}" ] || cp -r "$LAN_WORK" "$KEEP"
