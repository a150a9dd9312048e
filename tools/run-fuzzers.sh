#!/usr/bin/env bash
# Runs every fuzzer of a fuzz build (fuzz_<reader>) for a while, then the random
# script calls (script_calls) as long.
#   run-fuzzers.sh <fuzzer folder> <saved corpus root> <work corpus root> <findings root> <seconds> [readers and script_calls]
# Each fuzzer starts from its saved corpus (tests/fuzz/corpus/<reader>, read only) and
# its work corpus (<work>/<reader>, where the new inputs it finds go). Inputs that crash,
# leak, hang or run out of memory land in <findings>/<reader>/. Ends with a list of
# the findings, and fails when there are any.
set -uo pipefail
bin_dir=$1 saved=$2 work=$3 findings=$4 seconds=$5 only=${6:-}

export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

shopt -s nullglob
fuzzers=("$bin_dir"/fuzz_*)
if [ ${#fuzzers[@]} -eq 0 ]; then
  echo "no fuzzers in $bin_dir" >&2
  exit 1
fi
for fuzzer in "${fuzzers[@]}"; do
  reader=${fuzzer##*/fuzz_}
  if [ -n "$only" ] && [[ " $only " != *" $reader "* ]]; then continue; fi
  mkdir -p "$work/$reader" "$findings/$reader"
  echo "== fuzzing $reader for ${seconds}s"
  # A fuzzer stops at its first finding. -timeout is per input (a hang); the memory
  # limits catch allocations sized by the input.
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
    -artifact_prefix="$findings/$reader/" "$work/$reader" "$saved/$reader" \
    >"$findings/$reader.log" 2>&1
  tail -n 3 "$findings/$reader.log"
done

# The random script calls (tests/fuzz/script_calls_main.cpp) run as long as a harness;
# they need a display (make fuzz runs under Xvfb).
if [ -x "$bin_dir/script_calls" ] && { [ -z "$only" ] || [[ " $only " == *" script_calls "* ]]; }; then
  echo "== running script calls for ${seconds}s"
  # Its log sits beside the harnesses' (none may have run to make the folder).
  mkdir -p "$findings"
  "$bin_dir/script_calls" --seconds "$seconds" --findings "$findings/script_calls" >"$findings/script_calls.log" 2>&1
  status=$?
  tail -n 3 "$findings/script_calls.log"
  # A run that could not start leaves no finding: it fails the run by its status.
  if [ $status -ne 0 ] && [ ! -d "$findings/script_calls" ]; then
    echo "script calls ended with status $status and kept nothing"
    exit 1
  fi
fi

found=("$findings"/*/*)
if [ ${#found[@]} -eq 0 ]; then
  echo "fuzzing found nothing"
  exit 0
fi
echo "fuzzing found ${#found[@]} input(s); once fixed, keep each in tests/fuzz/corpus/<reader>/:"
printf '  %s\n' "${found[@]}"
exit 1
