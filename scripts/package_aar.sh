#!/usr/bin/env bash
# Packages libVantrel as Android developers consume it:
#   OUT/vantrel-<version>.aar          KavimManager and KavimStream (classes.jar,
#                                      Java 8), their consumer ProGuard rules,
#                                      the stripped libraries under jni/<abi>/,
#                                      both headers and prefab metadata for
#                                      native consumers
#   OUT/vantrel-<version>-symbols.zip  <abi>/libVantrel.so unstripped, with
#                                      debug information, for Play Console
#                                      and ndk-stack (file:line)
# Two runs from one commit write identical files.
# for armeabi-v7a, arm64-v8a and x86_64, then checks both files with
# scripts/check_aar.py (entries, class version, machines, stripping, 16 KiB
# segments, exactly the documented exports, prefab fields).
#
#   ANDROID_NDK=/path/to/ndk scripts/package_aar.sh [OUT]    (default dist/)
#   VANTREL_STAND_IN=1 scripts/package_aar.sh [OUT]
#   JOBS=n   parallel build jobs (default: all cores)
#
# VANTREL_STAND_IN=1 takes the Debian cross builds (presets arm32, arm64 and
# host, built here if they are not yet) in place of the NDK's, so that the
# package's shape can be checked on machines without an NDK. Those libraries
# link glibc, not bionic, and do not load on Android: the files are named
# vantrel-<version>-debian-stand-in*.
#
# The version is the one of project() in CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

OUT=${1:-dist}
JOBS=${JOBS:-$(nproc)}
VERSION=$(sed -n 's/^project(Vantrel VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
if [ -z "$VERSION" ]; then
  echo "no version in CMakeLists.txt's project()" >&2
  exit 2
fi
ABIS=(armeabi-v7a arm64-v8a x86_64)
API=24
STAND_IN=${VANTREL_STAND_IN:-0}

declare -A LIB STRIP STL
if [ "$STAND_IN" = 1 ]; then
  NAME=vantrel-$VERSION-debian-stand-in
  SYMBOLS_NAME=$NAME-symbols
  # No NDK: 0 in abi.json. The C++ library is the system's (libstdc++).
  NDK_MAJOR=0
  declare -A PRESET=([armeabi-v7a]=arm32 [arm64-v8a]=arm64 [x86_64]=host)
  STRIP=([armeabi-v7a]=arm-linux-gnueabihf-strip [arm64-v8a]=aarch64-linux-gnu-strip
         [x86_64]=strip)
  for abi in "${ABIS[@]}"; do
    preset=${PRESET[$abi]}
    # The test run has built these presets already; then this only confirms
    # the library is up to date. A configure that failed (say, before the
    # packages were installed) leaves a cache but no build files.
    if [ ! -f "build/$preset/Makefile" ] && [ ! -f "build/$preset/build.ninja" ]; then
      cmake --preset "$preset" >/dev/null
    fi
    cmake --build --preset "$preset" -j "$JOBS" --target Vantrel >/dev/null
    LIB[$abi]=build/$preset/libVantrel.so
    STL[$abi]=system
  done
  READELF=readelf
else
  if [ -z "${ANDROID_NDK:-}" ] || [ ! -f "$ANDROID_NDK/build/cmake/android.toolchain.cmake" ]; then
    echo "set ANDROID_NDK to an NDK (it must hold build/cmake/android.toolchain.cmake)," >&2
    echo "or VANTREL_STAND_IN=1 for a stand-in package from the Debian cross builds" >&2
    exit 2
  fi
  NAME=vantrel-$VERSION
  SYMBOLS_NAME=$NAME-symbols
  NDK_MAJOR=$(sed -n 's/^Pkg\.Revision *= *\([0-9]*\)\..*/\1/p' "$ANDROID_NDK/source.properties")
  if [ -z "$NDK_MAJOR" ]; then
    echo "no Pkg.Revision in $ANDROID_NDK/source.properties" >&2
    exit 2
  fi
  NDK_BIN=$(ls -d "$ANDROID_NDK"/toolchains/llvm/prebuilt/*/bin | head -1)
  READELF=$(command -v readelf || echo "$NDK_BIN/llvm-readelf")
  for abi in "${ABIS[@]}"; do
    echo "=== android-$abi ==="
    cmake --preset "android-$abi" >/dev/null
    cmake --build --preset "android-$abi" -j "$JOBS" --target Vantrel
    LIB[$abi]=build/android-$abi/libVantrel.so
    STRIP[$abi]=$NDK_BIN/llvm-strip
    # The STL the build used, as the toolchain file recorded it.
    stl=$(sed -n 's/^ANDROID_STL:[A-Z]*=\(.*\)$/\1/p' "build/android-$abi/CMakeCache.txt")
    STL[$abi]=${stl:-c++_static}
  done
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
aar=$stage/aar
sym=$stage/symbols
module=$aar/prefab/modules/vantrel
mkdir -p "$aar" "$sym" "$module/include" "$stage/classes"

# Every zip written here (classes.jar, the AAR, the symbols zip): entries
# sorted, fixed times, so equal inputs give equal files.
zip_tree() {
  python3 - "$1" "$2" <<'EOF'
import os, sys, zipfile
src, dst = sys.argv[1], sys.argv[2]
files = sorted(os.path.relpath(os.path.join(d, f), src)
               for d, _, fs in os.walk(src) for f in fs)
with zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as z:
    for name in files:
        info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o644 << 16
        with open(os.path.join(src, name), "rb") as f:
            z.writestr(info, f.read())
EOF
}

# ---- Java ----
javac --release 8 -Xlint:all,-options -Werror -d "$stage/classes" \
  java/com/vorlek/kavim/KavimManager.java java/com/vorlek/kavim/KavimStream.java
zip_tree "$stage/classes" "$aar/classes.jar"
cp java/proguard.txt "$aar/proguard.txt"
: > "$aar/R.txt"
cat > "$aar/AndroidManifest.xml" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<manifest xmlns:android="http://schemas.android.com/apk/res/android"
    package="com.vorlek.kavim">
    <uses-sdk android:minSdkVersion="$API"/>
</manifest>
EOF

# ---- Libraries and prefab ----
cat > "$aar/prefab/prefab.json" <<EOF
{
  "schema_version": 2,
  "name": "vantrel",
  "version": "$VERSION",
  "dependencies": []
}
EOF
cat > "$module/module.json" <<EOF
{
  "export_libraries": [],
  "library_name": "libVantrel"
}
EOF
cp include/Vantrel.h include/Vantrel_vulkan.h "$module/include/"
for abi in "${ABIS[@]}"; do
  mkdir -p "$aar/jni/$abi" "$sym/$abi" "$module/libs/android.$abi"
  cp "${LIB[$abi]}" "$sym/$abi/libVantrel.so"
  # The build's library, with its debug information, goes to the symbols
  # zip. --strip-all drops .symtab and the debug sections from the AAR's
  # copy; .dynsym (the exports) and the build id that pairs the two stay.
  "${STRIP[$abi]}" --strip-all -o "$aar/jni/$abi/libVantrel.so" "${LIB[$abi]}"
  cp "$aar/jni/$abi/libVantrel.so" "$module/libs/android.$abi/libVantrel.so"
  cat > "$module/libs/android.$abi/abi.json" <<EOF
{
  "abi": "$abi",
  "api": $API,
  "ndk": $NDK_MAJOR,
  "stl": "${STL[$abi]}",
  "static": false
}
EOF
done

mkdir -p "$OUT"
zip_tree "$aar" "$OUT/$NAME.aar"
zip_tree "$sym" "$OUT/$SYMBOLS_NAME.zip"

READELF=$READELF python3 scripts/check_aar.py --ndk-major "$NDK_MAJOR" \
  "$OUT/$NAME.aar" "$OUT/$SYMBOLS_NAME.zip"
echo "wrote $OUT/$NAME.aar and $OUT/$SYMBOLS_NAME.zip"
if [ "$STAND_IN" = 1 ]; then
  echo "STAND-IN, DO NOT SHIP: these libraries are Debian cross builds that link glibc," \
       "not bionic, and do not load on Android. Build the package with ANDROID_NDK set."
fi
