#!/usr/bin/env bash
# By hand, in Ardour 7 (Debian's ardour package): for each program, a session saved with
# PlomTrill on it reopens, in a second process, playing that program. Prints what Ardour
# stored for the plug-in. Usage: tests/hosts/ardour/saved_program.sh [PlomTrillVST.so]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
plugin=$(realpath "${1:-$here/../../../build/linux/bin/PlomTrillVST.so}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/vst"
# Ardour trusts its scan cache only when it is newer than the plug-in, to the second.
cp "$plugin" "$work/vst/"
touch -d "1 minute ago" "$work/vst/PlomTrillVST.so"
export LXVST_PATH=$work/vst
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst-scanner -f "$work/vst/PlomTrillVST.so" >/dev/null

failures=0
labels=("Plomtrill Default" "Nokiak Kwak" "Marimba Plom" "Interference coin")
for program in 0 1 2 3; do
  session="$work/session-$program"
  ardour7-lua "$here/save_session.lua" "$session" "${labels[$program]}" >"$work/save.log" 2>&1 ||
    { cat "$work/save.log"; exit 1; }
  grep -o '<lxvst .*' "$session/session.ardour"
  grep -o '<chunk.*</chunk>' "$session/session.ardour" || echo "(no chunk stored)"
  ardour7-lua "$here/reopen_session.lua" "$session" >"$work/reopen.log" 2>&1 ||
    { cat "$work/reopen.log"; exit 1; }
  grep -E '^(label|reopened|program)' "$work/reopen.log"
  if grep -q "^program $program: .*(as reopened)" "$work/reopen.log"; then
    echo "ok - saved on program $program, reopened on program $program"
  else
    echo "not ok - saved on program $program, reopened on another"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]
