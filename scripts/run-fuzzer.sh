# Sourced by the fuzz scripts: runs a built fuzzer for a number of seconds on
# its corpus, the whole report in a log. On a failure it shows the sanitizer's
# report and keeps the input that failed in the output folder, to be run again.
#
#   run_fuzzer NAME BINARY CORPUS SECONDS OUT
run_fuzzer() {
  local name="$1" binary="$2" corpus="$3" seconds="$4" out="$5"
  local log="$out/$name-fuzz.log"
  if ! "$binary" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
      -artifact_prefix="$out/" "$corpus" > "$log" 2>&1; then
    grep -A 60 -m 1 -E '^==[0-9]+==|runtime error|ERROR: libFuzzer' "$log" || tail -n 60 "$log"
    tail -n 3 "$log"
    echo "fuzz: the $name fuzzer failed; the input is in $out/ (see $log)" >&2
    return 1
  fi
  tail -n 5 "$log"
}
