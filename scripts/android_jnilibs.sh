#!/usr/bin/env bash
# Builds libVantrel.so for every Android ABI with the NDK and lays them out
# as a jniLibs tree ready to copy into an app (app/src/main/jniLibs/):
#   OUT/armeabi-v7a/libVantrel.so
#   OUT/arm64-v8a/libVantrel.so
#   OUT/x86_64/libVantrel.so
# Each library is checked as the test suite checks its own builds: exactly the
# documented exports, and every PT_LOAD segment aligned to at least 16 KiB.
# scripts/package_aar.sh packages the same libraries as an AAR.
#
#   ANDROID_NDK=/path/to/ndk scripts/android_jnilibs.sh [OUT]   (default build/jniLibs)
#   JOBS=n   parallel build jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${ANDROID_NDK:-}" ] || [ ! -f "$ANDROID_NDK/build/cmake/android.toolchain.cmake" ]; then
  echo "set ANDROID_NDK to an NDK (it must hold build/cmake/android.toolchain.cmake)" >&2
  exit 2
fi
OUT=${1:-build/jniLibs}
JOBS=${JOBS:-$(nproc)}
ABIS=(armeabi-v7a arm64-v8a x86_64)

# binutils' readelf reads every ABI; the NDK's llvm-readelf prints the same.
READELF=$(command -v readelf || true)
if [ -z "$READELF" ]; then
  READELF=$(ls "$ANDROID_NDK"/toolchains/llvm/prebuilt/*/bin/llvm-readelf 2>/dev/null | head -1)
fi
if [ -z "$READELF" ]; then
  echo "no readelf: install binutils" >&2
  exit 2
fi

for abi in "${ABIS[@]}"; do
  echo "=== android-$abi ==="
  cmake --preset "android-$abi" >/dev/null
  cmake --build --preset "android-$abi" -j "$JOBS"
  mkdir -p "$OUT/$abi"
  cp "build/android-$abi/libVantrel.so" "$OUT/$abi/libVantrel.so"
  cmake -DREADELF="$READELF" -DLIBRARY="$OUT/$abi/libVantrel.so" \
        -DEXPECTED=tests/exported_symbols.txt -P tests/check_exports.cmake
done
echo "jniLibs tree in $OUT"
