#!/usr/bin/env bash
# Installs the Debian packages (Debian 12 or later) the build, the tests and the
# host run need; with the argument "run", only what building and running need.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libasound2-dev libavahi-client-dev libdbus-1-dev
  libcpp-httplib-dev libctemplate-dev libgoogle-glog-dev libgflags-dev
  nlohmann-json3-dev libcrypt-dev libi2c-dev
  libwebsockets-dev
  ffmpeg iproute2 util-linux procps
  fonts-dejavu-core libfreetype-dev libpng-dev
  libavcodec-dev libavutil-dev libswscale-dev  # the logic model's SpeedHQ decoder
)
# Only the tests use these: formatting check, test and benchmark libraries,
# and the browser the web UI's tests drive.
[ "${1:-}" = run ] || packages+=(
  clang-format libgtest-dev libgmock-dev libbenchmark-dev
  chromium chromium-driver python3-selenium
  clang libclang-rt-dev  # the fuzz targets (scripts/fuzz.sh)
  mold  # the sanitizer build's linker (scripts/test.sh)
  "$@"  # more, from scripts/install-deps-armhf.sh
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "not root and no sudo: ask an administrator to run" >&2
      echo "  apt-get install ${missing[*]}" >&2
      exit 1
    fi
    sudo_cmd=(sudo)
  fi
  echo "installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
