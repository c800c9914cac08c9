#!/usr/bin/env bash
# The LV2 bundle's data as the LV2 tools read it: lv2_validate (sord_validate against the
# installed LV2 vocabularies) accepts the three files and finds that the MIDI port takes MIDI
# events, lv2ls lists the plug-in from LV2_PATH, and lv2info shows an instrument of the project's
# version with its four ports, the Program port's range and default, the four programs' names
# as its scale points and the four presets by those names.
# Usage: check_bundle.sh BUNDLE_DIR MINOR_VERSION MICRO_VERSION
set -euo pipefail
bundle=${1:?usage: check_bundle.sh BUNDLE_DIR MINOR_VERSION MICRO_VERSION}
minor=${2:?} micro=${3:?}
uri=urn:kestrune:plomtrill
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! out=$(lv2_validate "$bundle/manifest.ttl" "$bundle/plomtrill.ttl" "$bundle/presets.ttl" 2>&1); then
  fail "lv2_validate refused the bundle:"
  echo "$out"
elif grep -qi '^ *\(error\|warning\):' <<<"$out" || ! grep -q 'Found 0 errors' <<<"$out"; then
  fail "lv2_validate complained:"
  echo "$out"
fi
grep -q 'atom:supports midi:MidiEvent' "$bundle/plomtrill.ttl" ||
  fail "the MIDI port does not say it takes MIDI events"

# One folder with this bundle and the LV2 vocabularies lilv needs, and no other PlomTrill (an
# installed package's bundle would answer to the same URI).
scan=$(mktemp -d)
trap 'rm -rf "$scan"' EXIT
for vocabulary in /usr/lib/lv2/*.lv2; do
  [ "$(basename "$vocabulary")" = plomtrill.lv2 ] || ln -s "$vocabulary" "$scan/"
done
ln -s "$(cd "$bundle" && pwd)" "$scan/plomtrill.lv2"
export LV2_PATH="$scan"

listed=$(lv2ls)
grep -qxF "$uri" <<<"$listed" || fail "lv2ls does not list $uri (it lists: $listed)"

info=$(lv2info "$uri")
expect() { grep -qF -- "$1" <<<"$info" || fail "lv2info shows no '$1'"; }
expect "Class:             Instrument"
expect "Name:              PlomTrill"
expect "X11UI"
for symbol in midi_in out_left out_right program; do expect "Symbol:      $symbol"; done
expect "http://lv2plug.in/ns/ext/atom#AtomPort"
expect "Minimum:     0.000000"
expect "Maximum:     3.000000"
expect "Default:     0.000000"
for name in "Plomtrill Default" "Nokiak Kwak" "Marimba Plom" "Interference coin"; do
  expect "= \"$name\""
done
[ "$(grep -c 'Port [0-9]*:' <<<"$info")" -eq 4 ] || fail "lv2info shows other than 4 ports"
presets=$(sed -n '/^\tPresets:/,/^$/p' <<<"$info" | sed -n 's/^\t *\([^\t].*\)$/\1/p' | grep -v '^Presets:' | sort)
[ "$presets" = "$(printf '%s\n' "Interference coin" "Marimba Plom" "Nokiak Kwak" "Plomtrill Default")" ] ||
  fail "lv2info lists the presets [$presets]"
grep -q "lv2:minorVersion $minor ;" "$bundle/plomtrill.ttl" && grep -q "lv2:microVersion $micro ;" "$bundle/plomtrill.ttl" ||
  fail "the plug-in does not state version $minor.$micro"

if [ "$failures" -ne 0 ]; then
  echo "--- lv2info $uri"
  echo "$info"
  exit 1
fi
echo "LV2 bundle: valid, listed, four ports, four programs and their presets"
