#!/bin/sh
# Benchmark of the matrix link: 200 waited and 200 fire-and-forget commands
# against matrix-sim on 127.0.0.1 with the real reachability check, then the
# time from a command handed to the link to its bytes on the wire.
#   bench/link/run.sh [build-dir] [count] [--program]
# --program makes the ping program decide reachability (ICMP sockets refused).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../../build"}
count=${2:-200}
if [ $# -ge 2 ]; then shift 2; else shift $#; fi
cmake --build "$build" --target link-bench matrix-sim >/dev/null
out=$(mktemp)
"$build/tools/matrix-sim" --port 0 >"$out" 2>&1 </dev/null &
sim=$!
trap 'kill $sim 2>/dev/null; rm -f "$out"' EXIT
for _ in 1 2 3 4 5 6 7 8 9 10; do
  grep -q "listening on" "$out" && break
  sleep 0.2
done
port=$(sed -n 's/^listening on //p' "$out")
[ -n "$port" ] || { echo "matrix-sim did not start"; cat "$out"; exit 1; }
QT_QPA_PLATFORM=offscreen "$build/tools/link-bench" "$port" "$count" "$@"
