#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh 64-bit and a fresh 32-bit prefix: a silent
# install puts exactly the expected files where Windows hosts look, registers one uninstall
# entry with the version, and the installed DLL plays in the project's host; a custom VST 2
# folder, the 32-bit versions on 64-bit Windows and the CLAP component land where they
# should; an earlier build is replaced in place; a DLL that a host holds stops setup and
# uninstall before they change anything; uninstalling (and a restart, which removes the
# uninstaller's temporary copy, as on Windows) leaves nothing of ours and keeps a user's
# file; the version resources read back with the project's version.
# The CLAP component is checked with stand-in .clap files (the build trees' own when they
# have them); the earlier build is this one's files, its DLLs with bytes appended, packed
# with version 0.9.0.
# Usage: windows_installer_test.sh SETUP.exe WIN32_TREE WIN64_TREE (built with their tests)
set -uo pipefail
# shellcheck source=tests/install/checks.sh
source "$(dirname "$0")/checks.sh"
setup=$(realpath "$1")
win32=$(cd "$2" && pwd)
win64=$(cd "$3" && pwd)
version=$(project_version "$win64")
publisher=$(sed -n 's/^constexpr const char\* kVendor = "\([^"]*\)";$/\1/p' \
  "$source_dir/resources/plugin_identity.h")
build=$(dirname "$win64")
scratch=$(mktemp -d)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() {
  for prefix in "$build/wine-installer-64" "$build/wine-installer-32"; do
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  done
}
trap 'stop_wine; rm -rf "$scratch"' EXIT

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\PlomTrill'
vst2=PlomTrillVST.dll
clap=plomtrill.clap
uninstaller="Program Files/PlomTrill/Uninstall.exe"

# ---- the builds under test -------------------------------------------------------------------
# The same files with CLAP binaries (stand-ins unless the trees have them), and an earlier
# build whose DLLs differ from this one's.
fake_tree() { # folder, DLL source tree, CLAP text, extra bytes for the DLL
  mkdir -p "$1/bin"
  cp "$2/bin/$vst2" "$1/bin/"
  printf '%s' "$4" >>"$1/bin/$vst2"
  if [ -f "$2/bin/plomtrill.clap" ]; then cp "$2/bin/plomtrill.clap" "$1/bin/"; else
    printf '%s stand-in\n' "$3" >"$1/bin/plomtrill.clap"; fi
}
fake_tree "$scratch/clap32" "$win32" "x86 CLAP" ""
fake_tree "$scratch/clap64" "$win64" "x64 CLAP" ""
fake_tree "$scratch/old32" "$win32" "x86 CLAP, earlier" "an earlier build"
fake_tree "$scratch/old64" "$win64" "x64 CLAP, earlier" "an earlier build"
clap_setup="$scratch/PlomTrill-$version-setup.exe"
old_setup="$scratch/PlomTrill-0.9.0-setup.exe"
"$source_dir/installer/make-setup.sh" "$scratch/clap32" "$scratch/clap64" "$clap_setup" "$version" \
  >"$scratch/make-clap.log" 2>&1 || cat "$scratch/make-clap.log"
"$source_dir/installer/make-setup.sh" "$scratch/old32" "$scratch/old64" "$old_setup" 0.9.0 \
  >"$scratch/make-old.log" 2>&1 || cat "$scratch/make-old.log"

# ---- a Wine prefix, made once per run --------------------------------------------------------
use_prefix() { # 32 or 64: a fresh prefix of that kind; its drive C's files are the baseline
  export WINEARCH=win$1 WINEPREFIX="$build/wine-installer-$1"
  bits=$1
  view=/reg:64
  [ "$bits" = 32 ] && view=
  WINEPREFIX=$WINEPREFIX wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  wineboot -i >"$scratch/wineboot-$1.log" 2>&1
  wineserver -w
  drive="$WINEPREFIX/drive_c"
  entries_under >"$scratch/baseline-$1"
}

# The files and folders under drive C, relative to it, sorted.
entries_under() { (cd "$drive" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort); }
# The files (new_files) or files and folders (new_entries) under drive C that the baseline lacks.
new_entries() { entries_under | LC_ALL=C comm -13 "$scratch/baseline-$bits" -; }
new_files() { new_entries | while read -r path; do [ -d "$drive/$path" ] || echo "$path"; done; }

run_setup() { # installer, arguments...
  wine "$@" >"$scratch/setup.log" 2>&1
}

entry_value() { # value name: that value of our uninstall entry
  wine reg query "$key" /v "$1" $view 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

# Uninstall entries named PlomTrill, in both registry views.
entries() {
  local views=("$view")
  [ "$bits" = 64 ] && views=(/reg:64 /reg:32)
  for v in "${views[@]}"; do
    # shellcheck disable=SC2086 # an empty view is no argument
    wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s $v 2>/dev/null
  done | tr -d '\r' | grep -c '^ *DisplayName *REG_SZ *PlomTrill$'
}

# Uninstalls as the system's list of programs does, silently, and waits until it has ended
# (the uninstaller runs on from a copy of itself).
uninstall_quietly() {
  local command program arguments
  command=$(entry_value QuietUninstallString)
  [[ $command =~ ^\"([^\"]+)\"\ (.*)$ ]] || { echo "QuietUninstallString is [$command]"; return 1; }
  program=${BASH_REMATCH[1]}
  read -ra arguments <<<"${BASH_REMATCH[2]}"
  wine "$program" "${arguments[@]}" >"$scratch/uninstall.log" 2>&1 || return 1
  wineserver -w
}

# expect_installed "PATH|SOURCE" ...: exactly these new files under drive C (with the
# uninstaller) and the folders that hold them, each file with its source's bytes.
expect_installed() {
  local pair path source status=0 expected
  expected=$(for path in "$uninstaller" "${@%%|*}"; do
    while [ "$path" != . ]; do
      echo "$path"
      path=$(dirname "$path")
    done
  done | LC_ALL=C sort -u | LC_ALL=C comm -23 - "$scratch/baseline-$bits")
  same_lines "$expected" "$(new_entries)" || status=1
  for pair in "$@"; do
    path=${pair%%|*}
    source=${pair#*|}
    cmp "$source" "$drive/$path" || status=1
  done
  return $status
}

# After a restart, as Windows does it: that is when the uninstaller's temporary copy goes.
nothing_of_ours_left() { # files and folders expected to remain (a user's), one per line
  local status=0
  wineboot -r >/dev/null 2>&1
  wineserver -w
  same_lines "$1" "$(new_entries)" || status=1
  [ "$(entries)" = 0 ] || { echo "an uninstall entry is left"; status=1; }
  # The registry as Wine keeps it: no key or value names us any more.
  if grep -il 'plomtrill' "$WINEPREFIX"/*.reg; then status=1; fi
  return $status
}

plays() { # installed DLL (Windows path), build tree of its architecture
  PLOMTRILL_PLUGIN=$1 wine "$2/bin/plomtrill-host-tests.exe" \
    --gtest_filter='PlayingPlugin.NoteSixtyAtFullVelocityReproducesTheSound:PlayingPlugin.NotesFollowTheReferenceOnEveryProgram' \
    >"$scratch/play.log" 2>&1
  local status=$?
  if [ $status -ne 0 ] || ! tr -d '\r' <"$scratch/play.log" | grep -q '^\[  PASSED  \] 2 tests\.$'; then
    tail -n 20 "$scratch/play.log"
    return 1
  fi
}

# The version resource as Explorer reads it: product, publisher and the project's version.
version_reads_back() { # file (Linux path), build tree whose reader to use
  local info
  info=$(wine "$2/bin/plomtrill-version-info.exe" "$(winepath -w "$1")" 2>&1 | tr -d '\r')
  same_lines "$(printf '%s\n' "FixedFileVersion $version.0" "FixedProductVersion $version.0" \
    "ProductName PlomTrill" "CompanyName $publisher" "FileVersion $version" \
    "ProductVersion $version")" "$(grep -E '^(Fixed|ProductName|CompanyName|FileVersion|ProductVersion)' <<<"$info")"
}

# Holds a DLL loaded as a running host does, until release_held.
hold() { # Windows path of the DLL
  rm -f "$scratch/loaded" "$scratch/release"
  wine "$win64/bin/plomtrill-hold-library.exe" "$1" "$(winepath -w "$scratch/loaded")" \
    "$(winepath -w "$scratch/release")" >"$scratch/hold.log" 2>&1 &
  holder=$!
  for _ in $(seq 150); do [ -f "$scratch/loaded" ] && return 0; sleep 0.2; done
  cat "$scratch/hold.log"
  return 1
}
release_held() { touch "$scratch/release"; wait "$holder"; }

# The state a refused run must leave: our files with their bytes, and our registry entry.
installed_state() {
  (cd "$drive" && new_files | while read -r f; do md5sum "$f"; done)
  wine reg query "$key" $view 2>&1 | tr -d '\r'
}

# The uninstaller run in place (not from a copy), so that its exit status is seen.
uninstall_in_place() {
  local folder='C:\Program Files\PlomTrill'
  printf '@"%s\\Uninstall.exe" /S _?=%s\r\n@exit /b %%errorlevel%%\r\n' "$folder" "$folder" \
    >"$drive/uninstall-in-place.bat"
  wine cmd /c 'C:\uninstall-in-place.bat' >"$scratch/uninstall.log" 2>&1
  local status=$?
  rm -f "$drive/uninstall-in-place.bat"
  return $status
}

exits_with() { # status, command...
  local expected=$1 status=0
  shift
  "$@" || status=$?
  [ "$status" = "$expected" ] || { echo "exit status $status, expected $expected"; return 1; }
}

# ---- 64-bit Windows --------------------------------------------------------------------------
use_prefix 64
common='Program Files/Common Files'
common32='Program Files (x86)/Common Files'
# The default components: VST 2, and CLAP when the build carries it.
default64=("$common/VST2/$vst2|$win64/bin/$vst2")
[ -f "$win64/bin/$clap" ] && default64+=("$common/CLAP/$clap|$win64/bin/$clap")
check "64-bit Windows: setup /S succeeds" run_setup "$setup" /S
check "64-bit Windows: /S installs exactly the 64-bit VST 2 DLL into Common Files\\VST2 (and the CLAP plug-in into Common Files\\CLAP when built), and the uninstaller" \
  expect_installed "${default64[@]}"
check "64-bit Windows: one uninstall entry, in the 64-bit view" same_lines 1 "$(entries)"
entry=$(for name in DisplayName DisplayVersion Publisher UninstallString QuietUninstallString; do
  echo "$name $(entry_value $name)"; done)
check "64-bit Windows: the entry names PlomTrill $version by $publisher and its uninstaller" \
  same_lines "$(printf '%s\n' "DisplayName PlomTrill" "DisplayVersion $version" "Publisher $publisher" \
    'UninstallString "C:\Program Files\PlomTrill\Uninstall.exe"' \
    'QuietUninstallString "C:\Program Files\PlomTrill\Uninstall.exe" /S')" "$entry"
size=$(($(entry_value EstimatedSize)))
binaries_kib=0
for pair in "${default64[@]}"; do
  binaries_kib=$((binaries_kib + ($(stat -c %s "${pair#*|}") + 1023) / 1024))
done
check "64-bit Windows: the entry's size ($size KiB) counts the plug-ins ($binaries_kib KiB) and the uninstaller" \
  test "$size" -gt "$binaries_kib" -a "$size" -lt $((binaries_kib + 1024))
check "64-bit Windows: the installed DLL loads in the host and plays as the reference says" \
  plays 'C:\Program Files\Common Files\VST2\PlomTrillVST.dll' "$win64"
check "the installer's version resource reads back PlomTrill $version" version_reads_back "$setup" "$win64"
check "the uninstaller's version resource reads back PlomTrill $version" \
  version_reads_back "$drive/$uninstaller" "$win64"
check "the installed 64-bit DLL's version resource reads back PlomTrill $version" \
  version_reads_back "$drive/$common/VST2/$vst2" "$win64"

# A host has the plug-in loaded: setup and uninstall refuse (silently: Cancel) and change nothing.
before=$(installed_state)
hold 'C:\Program Files\Common Files\VST2\PlomTrillVST.dll' >"$scratch/holding.log" 2>&1
if check "a DLL can be held loaded as a host holds it" test -f "$scratch/loaded"; then
  check "setup /S over a DLL in use ends with status 2" exits_with 2 run_setup "$clap_setup" /S \
    /COMPONENTS=vst2,clap,32bit
  check "... and leaves the installation as it was" same_lines "$before" "$(installed_state)"
  check "uninstalling a DLL in use ends with status 2" exits_with 2 uninstall_in_place
  check "... and leaves the installation as it was" same_lines "$before" "$(installed_state)"
  release_held
fi

mkdir -p "$drive/$common/VST2/Others"
echo "a user's own plug-in" >"$drive/$common/VST2/Others/Other.dll"
check "the silent uninstall runs" uninstall_quietly
check "uninstalling leaves no file, folder or registry key of ours, and keeps a user's file" \
  nothing_of_ours_left "$(printf '%s\n' "$common/VST2" "$common/VST2/Others" "$common/VST2/Others/Other.dll")"
rm -rf "${drive:?}/$common/VST2"

check "an earlier build (0.9.0) installs into a custom VST 2 folder with every component" \
  run_setup "$old_setup" /S /COMPONENTS=vst2,clap,32bit '/D=C:\Plugins\VST2'
check "... registered as 0.9.0" same_lines 0.9.0 "$(entry_value DisplayVersion)"
check "this build's setup /S over it succeeds" run_setup "$setup" /S
check "the upgrade leaves one uninstall entry, of version $version" \
  same_lines "1 $version" "$(entries) $(entry_value DisplayVersion)"
upgraded=("Plugins/VST2/$vst2|$win64/bin/$vst2" "$common32/VST2/$vst2|$win32/bin/$vst2")
[ -f "$win64/bin/plomtrill.clap" ] && upgraded+=("$common/CLAP/$clap|$win64/bin/plomtrill.clap")
[ -f "$win32/bin/plomtrill.clap" ] && upgraded+=("$common32/CLAP/$clap|$win32/bin/plomtrill.clap")
check "the upgrade keeps the folder and components and puts this build's files in place of the earlier ones" \
  expect_installed "${upgraded[@]}"
check "the 32-bit DLL in the 32-bit Common Files loads in a 32-bit host and plays" \
  plays 'C:\Program Files (x86)\Common Files\VST2\PlomTrillVST.dll' "$win32"
check "setup /S /D= with another VST 2 folder over it succeeds" run_setup "$setup" /S '/D=C:\Audio\VST2'
moved=("Audio/VST2/$vst2|$win64/bin/$vst2" "${upgraded[@]:1}")
check "the VST 2 plug-in moves to the new folder, and the folders made for the old one go" \
  expect_installed "${moved[@]}"
check "the upgraded installation uninstalls" uninstall_quietly
check "... leaving nothing of either version" nothing_of_ours_left ""

check "with CLAP: setup /S /COMPONENTS=vst2,clap,32bit succeeds" \
  run_setup "$clap_setup" /S /COMPONENTS=vst2,clap,32bit
check "with CLAP: each binary in its architecture's VST2 and CLAP folders" expect_installed \
  "$common/VST2/$vst2|$win64/bin/$vst2" "$common/CLAP/$clap|$scratch/clap64/bin/plomtrill.clap" \
  "$common32/VST2/$vst2|$win32/bin/$vst2" "$common32/CLAP/$clap|$scratch/clap32/bin/plomtrill.clap"
check "the installed 32-bit DLL's version resource reads back PlomTrill $version" \
  version_reads_back "$drive/$common32/VST2/$vst2" "$win64"
uninstall_quietly
check "with CLAP: uninstalling leaves nothing of ours" nothing_of_ours_left ""
stop_wine

# ---- 32-bit Windows --------------------------------------------------------------------------
use_prefix 32
common='Program Files/Common Files'
default32=("$common/VST2/$vst2|$win32/bin/$vst2")
[ -f "$win32/bin/$clap" ] && default32+=("$common/CLAP/$clap|$win32/bin/$clap")
check "32-bit Windows: setup /S succeeds" run_setup "$setup" /S
check "32-bit Windows: /S installs exactly the 32-bit VST 2 DLL into Common Files\\VST2 (and the CLAP plug-in into Common Files\\CLAP when built), and the uninstaller" \
  expect_installed "${default32[@]}"
check "32-bit Windows: one uninstall entry, of version $version" \
  same_lines "1 $version" "$(entries) $(entry_value DisplayVersion)"
check "32-bit Windows: the installed DLL loads in the host and plays as the reference says" \
  plays 'C:\Program Files\Common Files\VST2\PlomTrillVST.dll' "$win32"
check "32-bit Windows: the silent uninstall runs" uninstall_quietly
check "32-bit Windows: uninstalling leaves nothing of ours" nothing_of_ours_left ""
check "32-bit Windows, with CLAP: the 32-bit binaries only, whatever the components ask" \
  run_setup "$clap_setup" /S /COMPONENTS=vst2,clap,32bit '/D=C:\Plugins\VST2'
check "32-bit Windows, with CLAP: VST 2 in the custom folder, CLAP in Common Files\\CLAP" expect_installed \
  "Plugins/VST2/$vst2|$win32/bin/$vst2" "$common/CLAP/$clap|$scratch/clap32/bin/plomtrill.clap"
uninstall_quietly
check "32-bit Windows, with CLAP: uninstalling leaves nothing of ours" nothing_of_ours_left ""
finish_checks
