#!/usr/bin/env bash
# Builds and runs vantrel-demo from the repository root: a synthetic camera
# through libVantrel into a real (software) GLES2 texture, for every input
# format and orientation. Writes out/contact-sheet.png and prints frame
# counts and ProcessBuffer timings. Extra arguments go to the demo (--help);
# --vulkan renders through a Vulkan host on lavapipe instead of GLES,
# --streams N shows N streams side by side.
#
# Installs only what the demo needs (scripts/setup.sh demo) and builds, in
# build/demo: libVantrel.so, tools/vantrel-demo, tools/vantrel-convert (raw
# frame dumps to PNG) and java/kavim.jar (the Java classes, for a desktop
# JVM with -Dvantrel.library.path=build/demo/libVantrel.so).
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}

scripts/setup.sh demo
cmake --preset demo >/dev/null
cmake --build --preset demo --target vantrel-demo vantrel-convert kavim_java -j "${JOBS}" \
  >build/demo/build.log 2>&1 || { tail -n 40 build/demo/build.log; exit 1; }
echo "demo: built build/demo/tools/vantrel-demo, build/demo/tools/vantrel-convert," \
  "build/demo/java/kavim.jar"
build/demo/tools/vantrel-demo "$@"
