#!/usr/bin/env bash
# Times plomtrill-render against Debian's FluidSynth rendering the same MIDI files to 16-bit
# WAV, with the peak memory of each: a three-minute file (up to 16 notes at once; median of
# 5 runs) and an hour of dense music (some 230,000 notes; one run, or RUNS_LONG), as seconds
# per hour of music and as ratios; then what instances of the plug-in cost a host
# (plomtrill-instance-memory-bench, when the benchmarks are built).
# Both write into WORK_DIR (default: a new folder under /tmp); WORK_DIR=/dev/shm keeps the
# disk's write-back out of the times.
# Usage: bench/render-vs-fluidsynth.sh [build folder, default build/linux] [--short]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/linux}
short_only=false
[ "${2:-}" = --short ] && short_only=true
runs=5
runs_long=${RUNS_LONG:-1}
soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
missing=()
for package in fluidsynth fluid-soundfont-gm time; do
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

work=$(mktemp -d "${WORK_DIR:-/tmp}/plomtrill-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$render" --write-bench-midi "$work/bench.mid"
"$render" --write-long-bench-midi "$work/long.mid"

# Median wall time in seconds and the largest peak memory in MB of running the given
# command $count times.
measure() { # count, command...
  local count=$1 times=() peak=0 line
  shift
  for _ in $(seq "$count"); do
    line=$(/usr/bin/time -f '%e %M' "$@" 2>&1 >/dev/null | tail -n 1)
    times+=("${line% *}")
    peak=$(awk -v a="$peak" -v b="${line#* }" 'BEGIN { print (b > a ? b : a) }')
  done
  printf '%s %s\n' "$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((count + 1) / 2))p")" \
    "$(awk -v k="$peak" 'BEGIN { printf "%.0f", k / 1024 }')"
}

compare() { # title, count, MIDI file, seconds of music, speed goal
  local fluid plom
  fluid=$(measure "$2" fluidsynth -ni -F "$work/fluidsynth.wav" -r 44100 "$soundfont" "$3")
  rm -f "$work/fluidsynth.wav"
  plom=$(measure "$2" "$render" "$3" -o "$work/plomtrill.wav" --format 16 --force -q)
  rm -f "$work/plomtrill.wav"
  echo "$1, 16-bit WAV at 44100 Hz, median of $2 run(s):"
  for line in "fluidsynth ${fluid}" "plomtrill-render ${plom}"; do
    read -r name seconds megabytes <<<"$line"
    awk -v n="$name" -v s="$seconds" -v m="$megabytes" -v music="$4" \
      'BEGIN { printf "  %-17s %7.2f s  %7.2f s per hour of music  %5d MB peak\n", n, s, s * 3600 / music, m }'
  done
  awk -v f="${fluid% *}" -v p="${plom% *}" -v fm="${fluid#* }" -v pm="${plom#* }" -v goal="$5" \
    'BEGIN { printf "  plomtrill-render is %.1f times faster (goal: at least %d) in %.2f of the memory\n",
             f / p, goal, pm / fm }'
}

compare "three-minute MIDI file" "$runs" "$work/bench.mid" 180 5
$short_only || compare "hour-long MIDI file (230,384 notes)" "$runs_long" "$work/long.mid" 3600 50

if cmake --build "$build" -j2 --target plomtrill-instance-memory-bench >/dev/null 2>&1; then
  echo "instances of the plug-in in one host process:"
  "$build/bin/plomtrill-instance-memory-bench" "$build/bin/PlomTrillVST.so" | sed 's/^/  /'
fi
