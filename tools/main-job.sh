#!/usr/bin/env bash
# The main job: renders a short generated signal through the installed VST3
# plug-in with the render tool and writes the result next to the input.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
prefix=${BR_INSTALL_PREFIX:-/usr/local}
bundle="$prefix/lib/vst3/Brelmar6.vst3"
tool="$prefix/bin/brrender"
[ -x "$tool" ] || tool="$build/tools/brrender"
out="$root/out"
mkdir -p "$out"

echo "Main job: a 4-second click track through $bundle"
"$tool" --make-signal clicks --seconds 4 --rate 48000 --out "$out/brelmar6-input.wav"
"$tool" --plugin "$bundle" --in "$out/brelmar6-input.wav" --out "$out/brelmar6-input-reverb.wav" \
    --block 256 --tail 3
echo "Listen to $out/brelmar6-input.wav and $out/brelmar6-input-reverb.wav"
