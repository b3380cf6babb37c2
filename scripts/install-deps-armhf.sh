#!/usr/bin/env bash
# Installs what the armhf cross build and its emulated test run need: the
# cross compiler, qemu-user and the armhf (multiarch) development packages.
# glog, gflags, ctemplate and libwebsockets' development packages cannot be
# installed beside their amd64 versions, so those are unpacked into a folder of
# their own (first argument, default build/armhf-deps) that the toolchain file
# reads.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
deps_dir=${1:-$top/build/armhf-deps}

packages=(
  g++-arm-linux-gnueabihf qemu-user
  libgtest-dev:armhf libgmock-dev:armhf libbenchmark-dev:armhf
  libasound2-dev:armhf libavahi-client-dev:armhf libdbus-1-dev:armhf
  libcpp-httplib-dev:armhf libctemplate3:armhf libcrypt-dev:armhf libi2c-dev:armhf
  libwebsockets17:armhf libcap-dev:armhf libpng-dev:armhf libfreetype-dev:armhf
  libubsan1:armhf
)
unpacked=(libgoogle-glog-dev libgoogle-glog0v6 libgflags-dev libgflags2.2 libctemplate-dev libctemplate3
  libwebsockets-dev libwebsockets17)

if ! dpkg --print-foreign-architectures | grep -qx armhf; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" dpkg --add-architecture armhf
fi
bash "$top/scripts/install-deps.sh" "${packages[@]}"

# Unpacked once; delete the folder to fetch them anew.
stamp=$deps_dir/packages
wanted=$(printf '%s:armhf\n' "${unpacked[@]}")
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
  echo "unpacking into $deps_dir: ${unpacked[*]}"
  rm -rf "$deps_dir"
  mkdir -p "$deps_dir/debs" "$deps_dir/root"
  (cd "$deps_dir/debs" && apt-get download -qq $wanted)
  for deb in "$deps_dir"/debs/*.deb; do dpkg-deb -x "$deb" "$deps_dir/root"; done
  # Their pkg-config files name /usr; point them at the unpacked tree.
  sed -i -E "s|^prefix=\"?/usr\"?\$|prefix=$deps_dir/root/usr|" "$deps_dir"/root/usr/lib/arm-linux-gnueabihf/pkgconfig/*.pc
  echo "$wanted" > "$stamp"
fi
