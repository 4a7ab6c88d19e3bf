#!/usr/bin/env bash
# Installs what KIVO needs on Debian 12, builds it, then starts it ("run") or
# runs every test ("test": in build/, then again in build-sanitize/ under the
# sanitizers). Run as root or as a user who may use sudo.
set -euo pipefail

mode=${1:-run}
here=$(cd "$(dirname "$0")" && pwd)
build="$here/build"

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libmediainfo-dev libpng-dev zlib1g-dev libjpeg62-turbo-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libgtest-dev libgmock-dev
  fonts-liberation2  # fontconfig answers "Arial" (menu and subtitles) with Liberation Sans, a face of its metrics
  ffmpeg mjpegtools dvdauthor genisoimage
  xvfb xauth
  libxcb1-dev  # the real-window test talks to the X display
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root apt-get update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# CI sets KIVO_WERROR=ON (.ci/run); a user's build with a newer compiler is
# not stopped by warnings that compiler adds.
werror=${KIVO_WERROR:-OFF}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_WERROR="$werror"
cmake --build "$build" --parallel

case "$mode" in
  run)
    # The program folder holds kivo.ini, kivo.db and the stand-in tools; the
    # log is written to the current folder.
    cd "$build/bin"
    exec ./kivo
    ;;
  test)
    (cd "$build" && LANG=C.UTF-8 LC_ALL=C.UTF-8 ctest --output-on-failure --parallel "$(nproc)" --timeout 900)
    # The same suite once more under the address and undefined-behaviour
    # sanitizers, in a tree of its own.
    sanitize="$here/build-sanitize"
    cmake -S "$here" -B "$sanitize" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_WERROR="$werror" \
          -DKIVO_SANITIZE=ON
    cmake --build "$sanitize" --parallel
    cd "$sanitize"
    LANG=C.UTF-8 LC_ALL=C.UTF-8 ctest --output-on-failure --parallel "$(nproc)" --timeout 900
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
