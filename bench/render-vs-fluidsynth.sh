#!/usr/bin/env bash
# Times plomtrill-render against Debian's FluidSynth rendering the same three-minute MIDI
# file (up to 16 notes at once) to 16-bit WAV: median wall time of 5 runs each, and ratio.
# Usage: bench/render-vs-fluidsynth.sh [build folder, default build/linux]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/linux}
runs=5
soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
missing=()
for package in fluidsynth fluid-soundfont-gm; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_if_needed apt-get update -qq
  sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  scripts/install-deps native
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j2 --target PlomTrillVST plomtrill-render >/dev/null
render="$build/bin/plomtrill-render"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$render" --write-bench-midi "$work/bench.mid"

# Median wall time in seconds of running the given command $runs times.
median_seconds() {
  local times=() start end
  for _ in $(seq "$runs"); do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | awk '{ printf "%.4f", $1 - $3 }')")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

fluid=$(median_seconds fluidsynth -ni -F "$work/fluidsynth.wav" -r 44100 "$soundfont" "$work/bench.mid")
plom=$(median_seconds "$render" "$work/bench.mid" -o "$work/plomtrill.wav" --format 16 --force -q)

echo "three-minute MIDI file, 16-bit WAV at 44100 Hz, median of $runs runs:"
echo "  fluidsynth        ${fluid} s"
echo "  plomtrill-render  ${plom} s"
awk -v f="$fluid" -v p="$plom" 'BEGIN { printf "  plomtrill-render is %.1f times faster (goal: at least 5)\n", f / p }'
