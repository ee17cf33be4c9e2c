#!/bin/sh
# Benchmark of the matrix link: 200 waited and 200 fire-and-forget commands
# against matrix-sim on 127.0.0.1 with the real reachability check, then the
# time from a command handed to the link to its bytes on the wire.
#   bench/link/run.sh [build-dir] [count] [--program] [--previews [N]]
# --program makes the ping program decide reachability (ICMP sockets refused).
# --previews plays N (default 4) 720p25 camera-like loopback RTSP streams in
# the same process, as the Switch page's previews, while drop to wire is
# measured (goal: median <= 5 ms), on Xvfb when xvfb-run is there.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../../build"}
count=${2:-200}
if [ $# -ge 2 ]; then shift 2; else shift $#; fi
extra=""
previews=0
while [ $# -gt 0 ]; do
  case "$1" in
    --previews)
      previews=4
      case "${2:-}" in [0-9]*) previews=$2; shift ;; esac ;;
    *) extra="$extra $1" ;;
  esac
  shift
done
cmake --build "$build" --target link-bench matrix-sim >/dev/null
out=$(mktemp)
src=$(mktemp -u)
pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  rm -f "$out" "$src"
}
trap cleanup EXIT
"$build/tools/matrix-sim" --port 0 >"$out" 2>&1 </dev/null &
pids="$!"
if [ "$previews" -gt 0 ]; then
  mkfifo "$src"
  /usr/bin/python3 "$here/../../tools/rtsp-source/rtsp_source.py" --port 0 \
    --channels "$previews" --stream 0 --width 1280 --height 720 --fps 25 --camera \
    --pattern ball >"$src" 2>/dev/null &
  pids="$pids $!"
  ready=$(timeout 15 head -n 1 "$src" || true)
  cat "$src" >/dev/null &
  rtsp_port=$(echo "$ready" | sed -n 's/^READY \([0-9]*\) .*/\1/p')
  [ -n "$rtsp_port" ] || { echo "RTSP source did not start: $ready"; exit 1; }
  extra="$extra --previews $previews --preview-url rtsp://127.0.0.1:$rtsp_port/live/channel=%1_stream=0"
fi
for _ in 1 2 3 4 5 6 7 8 9 10; do
  grep -q "listening on" "$out" && break
  sleep 0.2
done
port=$(sed -n 's/^listening on //p' "$out")
[ -n "$port" ] || { echo "matrix-sim did not start"; cat "$out"; exit 1; }
# With previews the program runs on an X server (Xvfb) where there is one,
# so their frames are painted as on the console's screen.
if [ "$previews" -gt 0 ] && command -v xvfb-run >/dev/null 2>&1; then
  echo "previews painted on Xvfb"
  # shellcheck disable=SC2086
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" \
    "$build/tools/link-bench" "$port" "$count" $extra
else
  # shellcheck disable=SC2086
  QT_QPA_PLATFORM=offscreen "$build/tools/link-bench" "$port" "$count" $extra
fi
