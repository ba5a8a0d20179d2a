#!/usr/bin/env bash
# Installs what is missing of one set of Debian packages. Idempotent.
#   scripts/setup.sh demo   the demo's: the library, the tools, a software
#                           GLES and Vulkan host, a JDK for the host jar
#   scripts/setup.sh [test] everything the tests need as well: GoogleTest,
#                           Google Benchmark, libyuv, the validation layer,
#                           clang, ProGuard, and the armhf and arm64 cross
#                           builds through multiarch with qemu-user
set -euo pipefail
SET=${1:-test}

DEMO_PACKAGES=(
  cmake make g++ binutils pkg-config
  android-liblog-dev
  libgles-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  mesa-vulkan-drivers libvulkan-dev
  openjdk-17-jdk-headless
  libpng-dev
)
TEST_PACKAGES=(
  "${DEMO_PACKAGES[@]}"
  libgtest-dev libgmock-dev libbenchmark-dev
  vulkan-validationlayers
  proguard-cli python3
  libyuv-dev
  clang libclang-rt-14-dev
  qemu-user g++-arm-linux-gnueabihf g++-aarch64-linux-gnu
)
ARMHF_PACKAGES=(
  libc6:armhf libstdc++6:armhf
  android-liblog-dev:armhf libgles-dev:armhf libgtest-dev:armhf libyuv-dev:armhf
)
ARM64_PACKAGES=(
  libc6:arm64 libstdc++6:arm64
  android-liblog-dev:arm64 libgles-dev:arm64 libgtest-dev:arm64 libyuv-dev:arm64
)
case "$SET" in
  demo) HOST_PACKAGES=("${DEMO_PACKAGES[@]}"); ARMHF_PACKAGES=(); ARM64_PACKAGES=()
        FOREIGN_ARCHES=() ;;
  test) HOST_PACKAGES=("${TEST_PACKAGES[@]}"); FOREIGN_ARCHES=(armhf arm64) ;;
  *) echo "usage: scripts/setup.sh [demo|test]" >&2; exit 2 ;;
esac

SUDO=()
if [ "$(id -u)" -ne 0 ]; then SUDO=(sudo); fi

missing=()
need_update=0
for arch in "${FOREIGN_ARCHES[@]}"; do
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    echo "setup: adding the $arch architecture"
    "${SUDO[@]}" dpkg --add-architecture "$arch"
    need_update=1
  fi
done
for p in "${HOST_PACKAGES[@]}" "${ARMHF_PACKAGES[@]}" "${ARM64_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ] && [ $need_update -eq 0 ]; then
  echo "setup: every package of the ${SET} set is present"
  exit 0
fi
if [ ${#missing[@]} -gt 0 ]; then echo "setup: installing ${missing[*]}"; fi
"${SUDO[@]}" apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi
