#!/usr/bin/env bash
# Installs with apt-get what the packages and the cross builds need and a fresh machine lacks:
# the MinGW-w64 and Linux cross compilers, Wine and qemu user mode to run their programs,
# GoogleTest's sources to build for each target, lintian, mandoc and unzip.
set -euo pipefail

packages=(g++-mingw-w64-x86-64-posix wine wine64 qemu-user g++-aarch64-linux-gnu g++-s390x-linux-gnu
  googletest lintian mandoc unzip)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [[ ${#missing[@]} == 0 ]]; then
  echo "install_cross_tools: all present"
  exit 0
fi
echo "install_cross_tools: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
