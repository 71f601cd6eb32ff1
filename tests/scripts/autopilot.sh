#!/usr/bin/env bash
# The autopilot drives a full ten-lap run on every default track at 100 and
# at 30 frames per second, stays on the road and qualifies.
# Usage: autopilot.sh BUILD_DIR SOURCE_DIR
set -u
source "$(dirname "$0")/lib/tool.sh"

# Tracks are numbered from 1 until the file has no more.
tracks=0
while "$tool" drive "$data" $((tracks + 1)) --script /dev/null >/dev/null 2>"$work/probe"; do
  tracks=$((tracks + 1))
done
if ! grep -q "there is no track" "$work/probe"; then
  cat "$work/probe"
  exit 1
fi
if [ "$tracks" -lt 1 ]; then
  echo "no track in $data"
  exit 1
fi

pids=()
for track in $(seq 1 "$tracks"); do
  for rate in 100 30; do
    "$tool" drive "$data" "$track" --autopilot --frame-rate "$rate" \
      >"$work/out_${track}_$rate" 2>"$work/err_${track}_$rate" &
    pids+=($!)
  done
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

for track in $(seq 1 "$tracks"); do
  for rate in 100 30; do
    out=$work/out_${track}_$rate
    err=$work/err_${track}_$rate
    laps=$(grep -c '^Lap [0-9]*: [0-9]*\.[0-9]s$' "$out")
    best=$(grep '^Lap' "$out" | sed 's/.*: //; s/s$//' | sort -n | head -1)
    offroad=$(sed -n 's/.* \([0-9.]*\)% off the road.*/\1/p' "$err")
    echo "track $track at $rate fps: $laps laps, best ${best:-none}s, ${offroad:-?}% off the road, $(tail -1 "$out")"
    if [ "$laps" -ne 10 ] || [ "$(tail -1 "$out")" != "qualified: yes" ]; then
      cat "$err"
      status=1
    fi
    if [ -z "$offroad" ] || awk -v p="$offroad" 'BEGIN { exit !(p > 2.0) }'; then
      echo "track $track at $rate fps: too long off the road"
      status=1
    fi
  done
done
exit $status
