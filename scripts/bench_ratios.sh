#!/usr/bin/env bash
# Builds the host preset's benchmark and prints, per case and frame size, the
# median time of each variant, of the case's baseline, and their ratio.
# Repetitions run interleaved in random order so that load from other
# processes falls on every variant alike.
#
#   scripts/bench_ratios.sh [kernels|fresh|orientation|nt|orient]
#
#   kernels      (default) the hot loop, camera planes included: ours / libyuv
#   fresh        fresh source frames and 30 fps pacing: ours / libyuv, also
#                for the per-call p50 and p99
#   orientation  ProcessBuffer, every format: flags 8, 16, 24 / flags 0
#   nt           non-temporal stores: stream / temporal
#   orient       every entry's orientations, fresh and hot, through the
#                store, interleaved call by call: each variant / the
#                unoriented call (f0, or r0 for the camera planes), median
#                and ratio of the minima, and ProcessBuffer NV21 flags 0 /
#                libyuv's NV21ToABGR
#
#   REPETITIONS  repetitions per benchmark (default 25; fresh 5)
#   MIN_TIME     seconds per repetition (default 0.03; fresh 0.1)
#   BUILD_DIR    build directory (default: the host preset's)
#   FILTER       --benchmark_filter regex (default: the mode's cases)
#   NO_BUILD=1   use the existing binary
#   CORE         the core the benchmark is pinned to (default 13, one of the
#                cores kept for benchmarks; empty: not pinned; a core this
#                machine lacks: not pinned)
#   BEFORE_DIR   another build's directory (e.g. a checkout of the commit
#                before a change, configured with the host preset and its
#                vantrel_bench built): both binaries run in ROUNDS
#                alternating rounds (default 6; ABBA order) on the same
#                core, and each ratio is printed for both with after/before
set -euo pipefail
cd "$(dirname "$0")/.."
MODE=${1:-kernels}
case "${MODE}" in
  kernels) filter='^(NV|YUV|RAW|RGB|ApplyTransformation|ProcessBufferNV21|Camera)'; base=libyuv ;;
  fresh) filter='^(Fresh|Paced)'; base=libyuv ;;
  orientation) filter='^Orientation_'; base=f0 ;;
  nt) filter='^Nt'; base=temporal ;;
  orient) filter='^Orient(Fresh|Hot)_'; base=f0,r0 ;;
  *) echo "unknown mode ${MODE}: kernels, fresh, orientation, nt or orient" >&2; exit 2 ;;
esac
if [ "${MODE}" = orient ]; then
  REPETITIONS=${REPETITIONS:-3}
fi
if [ "${MODE}" = fresh ]; then
  REPETITIONS=${REPETITIONS:-5}
  MIN_TIME=${MIN_TIME:-0.1}
fi
REPETITIONS=${REPETITIONS:-25}
MIN_TIME=${MIN_TIME:-0.03}
BUILD_DIR=${BUILD_DIR:-build/host}
FILTER=${FILTER:-${filter}}

if [ "${NO_BUILD:-0}" != 1 ]; then
  cmake --preset host -B "${BUILD_DIR}" >/dev/null
  cmake --build "${BUILD_DIR}" --target vantrel_bench -j "${JOBS:-6}" >/dev/null
fi

CORE=${CORE-13}
PIN=()
if [ -n "${CORE}" ] && taskset -c "${CORE}" true 2>/dev/null; then PIN=(taskset -c "${CORE}"); fi

out=$(mktemp -d)
trap 'rm -rf "${out}"' EXIT
run() {  # build directory, json file
  ${PIN[@]+"${PIN[@]}"} "$1/bench/vantrel_bench" \
    --benchmark_filter="${FILTER}" \
    --benchmark_min_time="${MIN_TIME}" \
    --benchmark_repetitions="${REPETITIONS}" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only="$([ "${MODE}" = orient ] && echo false || echo true)" \
    --benchmark_format=json >"$2" 2>/dev/null
}

if [ -n "${BEFORE_DIR:-}" ]; then
  ROUNDS=${ROUNDS:-6}
  for r in $(seq 1 "${ROUNDS}"); do
    if [ $((r % 2)) = 1 ]; then
      run "${BEFORE_DIR}" "${out}/before.${r}.json"
      run "${BUILD_DIR}" "${out}/after.${r}.json"
    else
      run "${BUILD_DIR}" "${out}/after.${r}.json"
      run "${BEFORE_DIR}" "${out}/before.${r}.json"
    fi
  done
  "${BUILD_DIR}/bench/vantrel_bench" --benchmark_filter="${FILTER}" --benchmark_list_tests=true \
    >"${out}/order"
  # Per round, each variant's median over its baseline's; then the median
  # over the rounds, for each build. Rows in registration order.
  python3 - "${out}" "${base}" "${ROUNDS}" "${REPETITIONS}" <<'PY'
import json, statistics, sys

out, base, rounds, reps = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
rank = {}
for line in open(f"{out}/order"):
    c, variant, w, h = line.strip().split("/")[:4]
    rank.setdefault((f"{c}/{w}x{h}", variant), len(rank))
ratios = {}  # (case/size, variant) -> {"before": [...], "after": [...]}
keys = []
for build in ("before", "after"):
    for r in range(1, rounds + 1):
        median = {}
        for b in json.load(open(f"{out}/{build}.{r}.json"))["benchmarks"]:
            if b.get("aggregate_name") != "median":
                continue
            c, variant, w, h = b["run_name"].split("/")[:4]
            median[(f"{c}/{w}x{h}", variant)] = b["real_time"]
        for (key, variant), t in median.items():
            ref = median.get((key, base))
            if variant == base or not ref:
                continue
            if (key, variant) not in ratios:
                ratios[(key, variant)] = {"before": [], "after": []}
                keys.append((key, variant))
            ratios[(key, variant)][build].append(t / ref)
print(f"{'case':<30} {'size':<10} {'variant':<9} {'before':>7} {'after':>7} {'after/before':>13}")
for key, variant in sorted(keys, key=lambda k: rank.get(k, len(rank))):
    r = ratios[(key, variant)]
    if not r["before"] or not r["after"]:
        continue
    b, a = statistics.median(r["before"]), statistics.median(r["after"])
    c, size = key.split("/")
    print(f"{c:<30} {size:<10} {variant:<9} {b:7.3f} {a:7.3f} {a / b:13.3f}")
print(f"(ratios to {base}; medians of {rounds} alternating rounds of {reps} repetitions each)")
PY
  exit 0
fi

run "${BUILD_DIR}" "${out}/runs.json"
# Registration order, which random interleaving does not keep in the output.
"${BUILD_DIR}/bench/vantrel_bench" --benchmark_filter="${FILTER}" --benchmark_list_tests=true \
  >"${out}/order"

if [ "${MODE}" = orient ]; then
  python3 - "${out}/runs.json" <<'PY'
import json, statistics, sys

# One entry per repetition; counters are per-case ratios (see
# bench/fresh_frames_bench.cc). Median over repetitions of the medians, and
# the smallest of the minima's ratios.
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    c, _, w, h = b["run_name"].split("/")[:4]
    runs.setdefault((c, f"{w}x{h}"), []).append(b)
print(f"{'case':<22} {'size':<10} {'base':>8} " + " ".join(f"{v:>13}" for v in
      ("f8", "f16", "f24", "r90", "r180", "r270", "f0/libyuv")))
for (c, size), reps in sorted(runs.items(), key=lambda kv: (-int(kv[0][1].split('x')[0]), kv[0][0])):
    base = next(k for k in reps[0] if k.endswith("_us"))
    line = f"{c:<22} {size:<10} {statistics.median(r[base] for r in reps):6.0f}us"
    for v in ("f8", "f16", "f24", "r90", "r180", "r270", "libyuv"):
        if v not in reps[0]:
            line += f" {'-':>13}"
            continue
        med = statistics.median(r[v] for r in reps)
        low = min(r[v + "_min"] for r in reps)
        line += f" {med:6.3f}/{low:6.3f}"
    print(line)
print("each cell: median ratio / ratio of the minima; f0/libyuv is ours over libyuv")
PY
  exit 0
fi

# Names are <case>/<variant>/<width>/<height>[/iterations:n][/manual_time].
python3 - "${out}/runs.json" "${out}/order" "${base}" <<'PY'
import json, sys

runs, order_file, base = sys.argv[1], sys.argv[2], sys.argv[3]
median = {}  # (case/size, variant) -> benchmark entry
for b in json.load(open(runs))["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    c, variant, w, h = b["run_name"].split("/")[:4]
    median[(f"{c}/{w}x{h}", variant)] = b

keys, variants = [], {}
for line in open(order_file):
    c, variant, w, h = line.strip().split("/")[:4]
    key = f"{c}/{w}x{h}"
    if key not in variants:
        keys.append(key)
        variants[key] = []
    if variant not in variants[key]:
        variants[key].append(variant)

def us(b, field="real_time"):
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b["time_unit"]]
    return b[field] * (scale if field == "real_time" else 1.0)

extra = [f for f in ("p50_us", "p99_us", "produce_us", "consume_us")
         if any(f in b for b in median.values())]
head = f"{'case':<30} {'size':<10} {'variant':<9} {'time':>10} {base:>10} {'ratio':>7}"
head += "".join(f" {f[:-3] + ' ratio':>14}" for f in extra)
print(head)
for key in keys:
    c, size = key.split("/")
    ref = median.get((key, base))
    for v in variants[key]:
        b = median.get((key, v))
        if v == base or b is None or ref is None:
            continue
        line = f"{c:<30} {size:<10} {v:<9} {us(b):8.1f}us {us(ref):8.1f}us {us(b) / us(ref):7.3f}"
        for f in extra:
            line += f" {b[f] / ref[f]:14.3f}" if f in b and ref.get(f) else f" {'-':>14}"
        print(line)
PY
