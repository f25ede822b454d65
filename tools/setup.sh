#!/usr/bin/env bash
# One command on a fresh Debian 12 machine: install the packages, build the
# plug-in in Release, install it, and run the main job.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

"$root/tools/install-packages.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" cmake --install "$build"

if [ -x "$root/tools/main-job.sh" ]; then
    "$root/tools/main-job.sh" "$build"
fi
