#!/usr/bin/env bash
# Runs every test suite once, each to the end even when an earlier one fails:
# the C++ tests (plain, then under the sanitizers, then the threaded suites
# under ThreadSanitizer), the page's unit tests and the browser tests against
# the test host. Ends with one line that adds them all up, "N passed, N
# failed", and fails when anything failed. The page's suites run on a Node its
# tools accept (scripts/with-node.sh).
#
#   scripts/run-tests.sh BUILD_DIR ASAN_BUILD_DIR JOBS [TSAN_BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
asan_build="${2:-build-asan}"
jobs="${3:-$(nproc)}"
tsan_build="${4:-build-tsan}"
logs="$build/test-logs"
mkdir -p "$logs"

total_passed=0
total_failed=0

strip_colours() { sed -e 's/\x1b\[[0-9;]*[A-Za-z]//g'; }

# add NAME PASSED FAILED
add() {
  echo "== $1: $2 passed, $3 failed"
  total_passed=$((total_passed + $2))
  total_failed=$((total_failed + $3))
}

# A runner that ended without its summary line counts as one failure.
count_ctest() {
  local name="$1" log="$2" line
  line="$(grep -E '[0-9]+ tests failed out of [0-9]+' "$log" | tail -1)"
  if [ -z "$line" ]; then add "$name" 0 1; return; fi
  local failed total
  failed="$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")"
  total="$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")"
  add "$name" $((total - failed)) "$failed"
}

count_vitest() {
  local name="$1" log="$2" line passed failed
  line="$(strip_colours <"$log" | grep -E '^ *Tests +' | tail -1)"
  if [ -z "$line" ]; then add "$name" 0 1; return; fi
  passed="$(grep -oE '[0-9]+ passed' <<<"$line" | grep -oE '[0-9]+' || echo 0)"
  failed="$(grep -oE '[0-9]+ failed' <<<"$line" | grep -oE '[0-9]+' || echo 0)"
  add "$name" "${passed:-0}" "${failed:-0}"
}

count_node() {
  local name="$1" log="$2" passed failed
  passed="$(strip_colours <"$log" | grep -E '^ℹ pass [0-9]+' | tail -1 | grep -oE '[0-9]+')"
  failed="$(strip_colours <"$log" | grep -E '^ℹ fail [0-9]+' | tail -1 | grep -oE '[0-9]+')"
  if [ -z "$passed" ] || [ -z "$failed" ]; then add "$name" 0 1; return; fi
  add "$name" "$passed" "$failed"
}

ctest --test-dir "$build" --output-on-failure -j "$jobs" 2>&1 | tee "$logs/ctest.log"
count_ctest "ctest" "$logs/ctest.log"

ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$asan_build" --output-on-failure -j "$jobs" 2>&1 | tee "$logs/ctest-asan.log"
count_ctest "ctest (sanitizers)" "$logs/ctest-asan.log"

# ThreadSanitizer writes each report to a file of its own, from the suites
# and from the solver processes they start (whose standard error nobody
# reads): every report is shown and counts as one failure.
rm -rf "$tsan_build/tsan-reports"
mkdir -p "$tsan_build/tsan-reports"
tsan_reports="$(cd "$tsan_build/tsan-reports" && pwd)"
TSAN_OPTIONS="log_path=$tsan_reports/report second_deadlock_stack=1" \
  ctest --test-dir "$tsan_build" --output-on-failure -j "$jobs" 2>&1 | tee "$logs/ctest-tsan.log"
count_ctest "ctest (threads)" "$logs/ctest-tsan.log"
tsan_found="$(find "$tsan_reports" -type f | wc -l)"
find "$tsan_reports" -type f -exec cat {} + | tee "$logs/tsan-reports.log"
add "ThreadSanitizer reports" 0 "$tsan_found"

(cd web && bash ../scripts/with-node.sh npx vitest run) 2>&1 | tee "$logs/vitest.log"
count_vitest "vitest" "$logs/vitest.log"

if [ -d web/tests/browser ] && ls web/tests/browser/*.test.mjs >/dev/null 2>&1; then
  build_abs="$(cd "$build" && pwd)"
  (cd web && VESTRANO_BUILD_DIR="$build_abs" bash ../scripts/with-node.sh \
    node --test --test-reporter=spec --test-concurrency="$jobs" tests/browser/) 2>&1 | tee "$logs/browser.log"
  count_node "browser" "$logs/browser.log"
fi

echo "${total_passed} passed, ${total_failed} failed"
[ "$total_failed" -eq 0 ]
