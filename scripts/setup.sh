#!/usr/bin/env bash
# Installs what the build and the tests need and is not there yet: Debian
# packages for the host and, through multiarch, for armhf and arm64.
# Idempotent.
set -euo pipefail

HOST_PACKAGES=(
  cmake make g++ binutils pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  android-liblog-dev
  libgles-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  mesa-vulkan-drivers libvulkan-dev vulkan-validationlayers
  openjdk-17-jdk-headless proguard-cli python3
  libpng-dev libyuv-dev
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
FOREIGN_ARCHES=(armhf arm64)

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
  echo "setup: all packages present"
  exit 0
fi
if [ ${#missing[@]} -gt 0 ]; then echo "setup: installing ${missing[*]}"; fi
"${SUDO[@]}" apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi
