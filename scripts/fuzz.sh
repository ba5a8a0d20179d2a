#!/usr/bin/env bash
# Builds the fuzz preset and fuzzes the library for a bounded time:
#   scripts/fuzz.sh [SECONDS]   (default 60)
# SECONDS is the fuzzing budget of one core; it is spread over up to four
# forked workers (no more than JOBS), so two cores fuzz as much in half the
# time.
# First replays every input in fuzz/regressions/ (with and without SIMD
# kernels), then fuzzes from fuzz/corpus/ plus the inputs earlier runs on this
# machine found (build/fuzz/corpus/). Fails on any finding; the crashing
# input is left under build/fuzz/artifacts/ and belongs in fuzz/regressions/
# once the fault is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-60}
JOBS=${JOBS:-$(nproc)}
BIN=build/fuzz/fuzz/vantrel_fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS}" --target vantrel_fuzz

export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:print_stacktrace=1}

shopt -s nullglob
regressions=(fuzz/regressions/*)
if [ ${#regressions[@]} -gt 0 ]; then
  echo "fuzz: replaying ${#regressions[@]} regression inputs"
  "${BIN}" -runs=1 "${regressions[@]}" >/dev/null 2>build/fuzz/regressions.log ||
    { cat build/fuzz/regressions.log; echo "fuzz: a regression input fails"; exit 1; }
  VANTREL_DISABLE_SIMD=1 "${BIN}" -runs=1 "${regressions[@]}" >/dev/null \
    2>build/fuzz/regressions.log ||
    { cat build/fuzz/regressions.log; echo "fuzz: a regression input fails (SIMD off)"; exit 1; }
fi

mkdir -p build/fuzz/corpus build/fuzz/artifacts
log=build/fuzz/fuzz.log
workers=$(( JOBS < 4 ? JOBS : 4 ))
workers=$(( workers < 1 ? 1 : workers ))
wall=$(( (SECONDS_TO_RUN + workers - 1) / workers ))
echo "fuzz: ${workers} workers for ${wall} s"
status=0
# Fork mode ignores timeouts and running out of memory unless told not to:
# both are findings here, as they are without it.
"${BIN}" -fork="${workers}" -ignore_timeouts=0 -ignore_ooms=0 \
  -max_total_time="${wall}" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/ \
  build/fuzz/corpus fuzz/corpus >"${log}" 2>&1 || status=$?
if [ ${status} -ne 0 ]; then
  tail -n 80 "${log}"
  echo "fuzz: FINDING (exit ${status}); input under build/fuzz/artifacts/"
  exit 1
fi
# Fork mode's last progress line: "#RUNS: cov: N ft: N corp: N exec/s N ...".
last=$(grep -E '^#[0-9]+: cov:' "${log}" | tail -n 1)
runs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' <<<"${last}")
cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' <<<"${last}")
echo "fuzz: no findings; ${runs:-unknown} executions on ${workers} workers in ${wall} s" \
  "(${cov}, corpus $(ls build/fuzz/corpus | wc -l) files)"
