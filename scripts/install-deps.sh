#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the host run need.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libasound2-dev libavahi-client-dev libdbus-1-dev
  libcpp-httplib-dev libctemplate-dev libgoogle-glog-dev libgflags-dev
  nlohmann-json3-dev libcrypt-dev libi2c-dev
  ffmpeg iproute2 util-linux procps
  chromium chromium-driver python3-selenium
  "$@"  # more, from scripts/install-deps-armhf.sh
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
