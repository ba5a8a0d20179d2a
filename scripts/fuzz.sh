#!/usr/bin/env bash
# Builds the fuzz preset and fuzzes the library for a bounded time:
#   scripts/fuzz.sh [SECONDS]   (default 60)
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
echo "fuzz: running for ${SECONDS_TO_RUN} s"
status=0
"${BIN}" -max_total_time="${SECONDS_TO_RUN}" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/ \
  build/fuzz/corpus fuzz/corpus >"${log}" 2>&1 || status=$?
if [ ${status} -ne 0 ]; then
  tail -n 80 "${log}"
  echo "fuzz: FINDING (exit ${status}); input under build/fuzz/artifacts/"
  exit 1
fi
runs=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 executions in \2 s/p' "${log}")
cov=$(grep -o 'DONE *cov: [0-9]* ft: [0-9]*' "${log}" | tail -n 1 | sed 's/DONE *//')
echo "fuzz: no findings; ${runs:-unknown executions} (${cov}, corpus $(ls build/fuzz/corpus | wc -l) files)"
