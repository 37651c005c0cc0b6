#!/usr/bin/env bash
# Builds the XML element reader and the ITACA and Untis readers and writers
# with clang's libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer,
# then fuzzes them for the given number of seconds.
set -euo pipefail
seconds="${1:-60}"
cd "$(dirname "$0")/.."
out=build-fuzz
objects="$out/xml-objects"
corpus="$out/xml-corpus"
rm -rf "$objects"
mkdir -p "$objects" "$corpus"
flags=(-std=c++20 -I. -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
# The files compile four at a time. The record helpers are only called, not
# fuzzed, so they skip the optimiser (it is their slow part).
sources=(core/records/records.cpp core/io/xml.cpp core/io/xml_pull.cpp core/io/platform.cpp
  core/io/platform_text.cpp core/io/clock_times.cpp core/io/itaca.cpp core/io/untis.cpp core/util/utf8.cpp core/json/text.cpp
  core/json/node.cpp core/json/value.cpp core/json/arena.cpp core/json/record.cpp core/db/sqlite.cpp core/error.cpp
  tests/fuzz/xml_reader_fuzz.cpp)
export FLAGS="${flags[*]}" OBJECTS="$objects"
printf '%s\n' "${sources[@]}" | xargs -P 4 -I{} bash -c '
  src={}; opt="-O1 -g"; [ "$src" = core/records/records.cpp ] && opt=-O0
  clang++ $FLAGS $opt -c "$src" -o "$OBJECTS/$(echo "$src" | tr / _).o"'
clang++ -fsanitize=fuzzer,address,undefined "$objects"/*.o -lsqlite3 -o "$out/xml_reader_fuzz"
# A few seeds so the fuzzer starts from real shapes.
printf '<?xml version="1.0"?><!DOCTYPE r [<!ENTITY e "x">]><r a="1&amp;2"><b>t&#65;</b><![CDATA[c]]><!--n--></r>' > "$corpus/seed1"
printf '<ITACA_HORARIOS><CENTRO nombre="C"/><TRAMO id="1" horainicio="08:00" tipo="R"/><PROFESOR codigo="P1"/><GRUPO codigo="1A"/><MATERIA codigo="M" caracteristicarequerida="lab"/><TAREA grupo="1A" materia="M" profesor="P1" horas="2"/></ITACA_HORARIOS>' > "$corpus/seed2"
# A value holding a line feed: the writers keep it, so lines are counted outside values.
printf '<ITACA_HORARIOS><TRAMO id="1\n2" horainicio="08:00" tipo="R"/><PROFESOR codigo="P\n1"/><GRUPO codigo="1A"/><MATERIA codigo="M"/><TAREA grupo="1A" materia="M" profesor="P\n1" horas="1"/></ITACA_HORARIOS>' > "$corpus/seed4"
printf '<untis><lehrer><t id="A" longname="Ana"/></lehrer><klassen><k id="1A"/></klassen><unterricht><u schoolclassids="1A 1B" teacherids="A" periods="3"/></unterricht></untis>' > "$corpus/seed3"
source scripts/run-fuzzer.sh
run_fuzzer xml "$out/xml_reader_fuzz" "$corpus" "$seconds" "$out"
echo "fuzz: xml and platform readers ran ${seconds}s without a failure"
