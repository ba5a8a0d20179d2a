#!/usr/bin/env bash
# Builds and runs vantrel-demo from the repository root: a synthetic camera
# through libVantrel into a real (software) GLES2 texture, for every input
# format and orientation. Writes out/contact-sheet.png and prints frame
# counts and ProcessBuffer timings. Extra arguments go to the demo (--help);
# --vulkan renders through a Vulkan host on lavapipe instead of GLES.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}

scripts/setup.sh
cmake --preset host >/dev/null
cmake --build --preset host --target vantrel-demo -j "${JOBS}"
build/host/tools/vantrel-demo "$@"
