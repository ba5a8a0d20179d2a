#!/usr/bin/env bash
# Builds the fuzz preset and fuzzes the library for a bounded time:
#   scripts/fuzz.sh [SECONDS]   (default 60)
# SECONDS is the fuzzing budget of one core, two thirds for the pipeline
# target and a third for the Vulkan host target (fuzz_vulkan.cc, on
# lavapipe); each part is spread over up to four forked workers (no more
# than JOBS), so two cores fuzz as much in half the time.
# Each target first replays its regression inputs (the pipeline's with and
# without SIMD kernels), then fuzzes from its seed corpus plus the inputs
# earlier runs on this machine found (build/fuzz/corpus*/). Fails on any
# finding; the crashing input is left under build/fuzz/artifacts/ and
# belongs in the target's regressions folder once the fault is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-60}
JOBS=${JOBS:-$(nproc)}
BIN=build/fuzz/fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS}" --target vantrel_fuzz vantrel_fuzz_vulkan >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:print_stacktrace=1}

workers=$(( JOBS < 4 ? JOBS : 4 ))
workers=$(( workers < 1 ? 1 : workers ))
mkdir -p build/fuzz/artifacts

# replay NAME BIN DIR [ENV...]: every input of DIR once.
replay() {
  local name=$1 bin=$2 dir=$3
  shift 3
  shopt -s nullglob
  local inputs=("${dir}"/*)
  shopt -u nullglob
  [ ${#inputs[@]} -gt 0 ] || return 0
  env "$@" "${bin}" -runs=1 "${inputs[@]}" >/dev/null 2>"build/fuzz/${name}-regressions.log" ||
    { cat "build/fuzz/${name}-regressions.log"; echo "fuzz: a ${name} regression input fails ($*)"; exit 1; }
}

# fuzz NAME BIN CORE_SECONDS CORPUS SEED_DIR...: the forked run, its
# findings fatal; what it finds is kept in CORPUS.
fuzz() {
  local name=$1 bin=$2 budget=$3 corpus=$4
  shift 4
  local log=build/fuzz/${name}.log
  local wall=$(( (budget + workers - 1) / workers ))
  mkdir -p "${corpus}"
  echo "fuzz: ${name}, ${workers} workers for ${wall} s"
  local status=0
  # Fork mode ignores timeouts and running out of memory unless told not
  # to: both are findings here, as they are without it.
  "${bin}" -fork="${workers}" -ignore_timeouts=0 -ignore_ooms=0 \
    -max_total_time="${wall}" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/ \
    "${corpus}" "$@" >"${log}" 2>&1 || status=$?
  if [ ${status} -ne 0 ]; then
    tail -n 80 "${log}"
    echo "fuzz: ${name} FINDING (exit ${status}); input under build/fuzz/artifacts/"
    exit 1
  fi
  # Fork mode's last progress line: "#RUNS: cov: N ft: N corp: N exec/s N ...".
  local last runs cov
  last=$(grep -E '^#[0-9]+: cov:' "${log}" | tail -n 1)
  runs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' <<<"${last}")
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' <<<"${last}")
  echo "fuzz: ${name}: no findings; ${runs:-unknown} executions on ${workers} workers in ${wall} s" \
    "(${cov}, corpus $(ls "${corpus}" | wc -l) files)"
}

pipeline_seconds=$(( SECONDS_TO_RUN * 2 / 3 ))
vulkan_seconds=$(( SECONDS_TO_RUN - pipeline_seconds ))

replay pipeline "${BIN}/vantrel_fuzz" fuzz/regressions
replay pipeline "${BIN}/vantrel_fuzz" fuzz/regressions VANTREL_DISABLE_SIMD=1
fuzz pipeline "${BIN}/vantrel_fuzz" "${pipeline_seconds}" build/fuzz/corpus fuzz/corpus

# Mesa's lavapipe keeps some of its own allocations to the end.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=${PWD}/fuzz/lsan_vulkan.supp}
replay vulkan "${BIN}/vantrel_fuzz_vulkan" fuzz/regressions-vulkan
fuzz vulkan "${BIN}/vantrel_fuzz_vulkan" "${vulkan_seconds}" build/fuzz/corpus-vulkan \
  fuzz/corpus-vulkan fuzz/regressions-vulkan
