#!/usr/bin/env bash
# Builds the JSON reader with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, then fuzzes it for the given number of seconds.
set -euo pipefail
seconds="${1:-60}"
cd "$(dirname "$0")/.."
out=build-fuzz
mkdir -p "$out/corpus"
clang++ -std=c++20 -O1 -g -I. -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  tests/fuzz/json_reader_fuzz.cpp core/json/text.cpp core/json/node.cpp core/json/value.cpp core/json/arena.cpp core/error.cpp \
  -o "$out/json_reader_fuzz"
# A few seeds so the fuzzer starts from real shapes.
printf '{"a":[1,2.5,-3e-7,"x\\u00e9"],"b":{"c":null,"d":true}}' > "$out/corpus/seed1"
printf '[[[[{"k":"v"}]]]]' > "$out/corpus/seed2"
# The whole report goes to a log; on a failure its crash report is shown,
# and the input that failed is kept beside the fuzzer to be run again.
log="$out/json-fuzz.log"
if ! "$out/json_reader_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$out/" "$out/corpus" > "$log" 2>&1; then
  grep -A 60 -m 1 -E '^==[0-9]+==|runtime error|ERROR: libFuzzer' "$log" || tail -n 60 "$log"
  tail -n 3 "$log"
  echo "fuzz: the json fuzzer failed; the input is in $out/ (see $log)" >&2
  exit 1
fi
tail -n 5 "$log"
echo "fuzz: json reader ran ${seconds}s without a failure"
