#!/usr/bin/env bash
# Installs every Debian package that building, testing, the demo and CI need.
# Idempotent: asks apt only for what is missing and updates the package lists only then.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev
  libcurl4-openssl-dev libzip-dev zlib1g-dev libssl-dev
  nlohmann-json3-dev libpugixml-dev libcpp-httplib-dev
  python3 python3-dbfread python3-dbf libdbd-xbase-perl libxml2-utils
  xvfb xauth jq
  # signing update archives (scripts/sign-update.sh, the demo's update)
  openssl
  # peak memory in bench/export_memory.sh
  time
  # the Windows cross build (scripts/run-windows-tests.sh): MinGW-w64, GoogleTest's sources, wine
  g++-mingw-w64-x86-64 googletest wine wine64
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
