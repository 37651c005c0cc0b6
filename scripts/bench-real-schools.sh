#!/usr/bin/env bash
# The stand-in solver on the real schools of ../shared/bench/real-schools/:
# time to the first timetable (its progress message) with 2 workers,
# portfolio 1 and each file's own time limit, every answer checked by the
# independent checker. When FET's command-line solver is installed (Debian's
# `fet`, a benchmark-only dependency that this script installs when missing),
# its time on the `.fet` twin is measured in the same run and the ratio
# fet-cl / ours printed (>= 1 means we are at least as fast).
# Usage: scripts/bench-real-schools.sh [SCHOOLS_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
DIR="${1:-../shared/bench/real-schools}"
BUILD="${BUILD:-build-bench-solver}"
if ! command -v fet-cl > /dev/null; then
  sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends fet > /dev/null || true
fi
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$BUILD" -j "$(nproc)" --target vestrano-solver-bench vestrano-check-timetable > /dev/null
BENCH="$BUILD/bin/vestrano-solver-bench"
CHECK="$BUILD/bin/vestrano-check-timetable"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "cores: $(nproc)"
printf '%-16s %10s %10s %8s %s\n' school fet-cl_s ours_s ratio check
for problem in "$DIR"/*.json; do
  name="$(basename "$problem" .json)"
  line="$("$BENCH" "$problem" --workers 2 --portfolio 1 --write-first "$work/$name.first.json")"
  first_ms="$(sed -n 's/.*first_ms=\([-0-9.]*\).*/\1/p' <<< "$line")"
  if [ -f "$work/$name.first.json" ]; then
    if breaches="$("$CHECK" "$problem" "$work/$name.first.json")"; then check="valid"
    else check="INVALID: $(head -3 <<< "$breaches" | tr '\n' ';')"; fi
    ours="$(awk -v ms="$first_ms" 'BEGIN { printf "%.2f", ms / 1000 }')"
  else
    check="no timetable ($(sed -n 's/.*status=\([A-Z]*\).*/\1/p' <<< "$line"))"
    ours="-"
  fi
  fet="-"; ratio="-"
  if command -v fet-cl > /dev/null && [ -f "$DIR/$name.fet" ]; then
    start=$(date +%s.%N)
    if fet-cl --inputfile="$DIR/$name.fet" --outputdir="$work/fet-$name" --timelimitseconds=300 --htmllevel=0 \
         > "$work/fet-$name.log" 2>&1; then
      fet="$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')"
      [ "$ours" != "-" ] && ratio="$(awk -v f="$fet" -v o="$ours" 'BEGIN { printf "%.2f", (o > 0 ? f / o : 99) }')"
    fi
  fi
  printf '%-16s %10s %10s %8s %s\n' "$name" "$fet" "$ours" "$ratio" "$check"
done
