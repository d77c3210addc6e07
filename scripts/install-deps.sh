#!/usr/bin/env bash
# Installs every Debian package needed to build, run and test the project.
# Idempotent: packages already present are skipped; apt runs only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl1-mesa-dev
  qt6-qpa-plugins
  libicu-dev libcsv-dev libyaml-cpp-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth
  clang libclang-rt-14-dev llvm
  # The package (dpkg-shlibdeps) and the checks of what it installs.
  dpkg-dev desktop-file-utils appstream lintian file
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
if [ "$(id -u)" -ne 0 ]; then
  # Installing packages needs root. Without sudo (or without the right to use it)
  # say what is missing and how to install it, rather than stopping at
  # "sudo: command not found" or a password prompt that cannot succeed.
  if ! command -v sudo >/dev/null 2>&1; then
    {
      echo "error: these Debian packages are missing, and installing them needs root (sudo is not installed):"
      echo "  ${missing[*]}"
      echo "As root (for example after 'su -'), run:"
      echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}"
      echo "then run this command again as yourself."
    } >&2
    exit 1
  fi
  SUDO="sudo"
fi
echo "Installing missing packages${SUDO:+ with sudo}: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
