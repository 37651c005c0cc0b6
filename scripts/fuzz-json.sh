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
source scripts/run-fuzzer.sh
run_fuzzer json "$out/json_reader_fuzz" "$out/corpus" "$seconds" "$out"
echo "fuzz: json reader ran ${seconds}s without a failure"
