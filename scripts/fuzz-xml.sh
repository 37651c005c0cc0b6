#!/usr/bin/env bash
# Builds the XML element reader with clang's libFuzzer under AddressSanitizer
# and UndefinedBehaviorSanitizer, then fuzzes it for the given number of seconds.
set -euo pipefail
seconds="${1:-60}"
cd "$(dirname "$0")/.."
out=build-fuzz
corpus="$out/xml-corpus"
mkdir -p "$corpus"
clang++ -std=c++20 -O1 -g -I. -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  tests/fuzz/xml_reader_fuzz.cpp core/io/xml.cpp core/io/xml_pull.cpp core/db/sqlite.cpp core/error.cpp \
  -lsqlite3 -o "$out/xml_reader_fuzz"
# A few seeds so the fuzzer starts from real shapes.
printf '<?xml version="1.0"?><!DOCTYPE r [<!ENTITY e "x">]><r a="1&amp;2"><b>t&#65;</b><![CDATA[c]]><!--n--></r>' > "$corpus/seed1"
printf '<ITACA_HORARIOS><TRAMO id="1" horainicio="08:00" tipo="R"/><PROFESOR codigo="P1"/></ITACA_HORARIOS>' > "$corpus/seed2"
printf '<untis><lehrer><t id="A" longname="Ana"/></lehrer><unterricht><u schoolclassids="1A 1B" periods="3"/></unterricht></untis>' > "$corpus/seed3"
"$out/xml_reader_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$corpus" 2>&1 | tail -n 5
echo "fuzz: xml reader ran ${seconds}s without a failure"
