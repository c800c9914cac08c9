#!/usr/bin/env bash
# Makes the Windows installer with NSIS from the two Windows build trees: the VST 2 DLLs of
# both, and the CLAP plug-ins exactly when those trees hold them. The version is the trees'
# unless given (the tests pack an earlier one to upgrade from).
# Usage: installer/make-setup.sh WIN32_TREE WIN64_TREE OUTPUT.exe [VERSION]
set -euo pipefail
[ $# -ge 3 ] || { sed -n '2,5p' "$0"; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
win32=$(cd "$1" && pwd)
win64=$(cd "$2" && pwd)
output=$(realpath -m "$3")
version=${4:-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win64/CMakeCache.txt")}
[ -n "$version" ] || { echo "no version in $win64/CMakeCache.txt" >&2; exit 1; }

# The publisher every face names as the vendor, and the licence's copyright line.
publisher=$(sed -n 's/^constexpr const char\* kVendor = "\([^"]*\)";$/\1/p' \
  "$source_dir/resources/plugin_identity.h")
[ -n "$publisher" ] || { echo "no kVendor in resources/plugin_identity.h" >&2; exit 1; }
copyright=$(grep -m1 '^Copyright' "$source_dir/LICENSE")

defines=(-DVERSION="$version" -DPUBLISHER="$publisher" -DCOPYRIGHT="$copyright"
  -DLICENSE_FILE="$source_dir/LICENSE" -DOUTFILE="$output"
  -DVST2_X86="$win32/bin/PlomTrillVST.dll" -DVST2_X64="$win64/bin/PlomTrillVST.dll")
[ -f "$win32/bin/plomtrill.clap" ] && defines+=(-DCLAP_X86="$win32/bin/plomtrill.clap")
[ -f "$win64/bin/plomtrill.clap" ] && defines+=(-DCLAP_X64="$win64/bin/plomtrill.clap")
# The space each binary takes, for the components page.
kib() { if [ -f "$1" ]; then echo $((($(stat -c %s "$1") + 1023) / 1024)); else echo 0; fi; }
defines+=(-DVST2_X86_KB="$(kib "$win32/bin/PlomTrillVST.dll")"
  -DVST2_X64_KB="$(kib "$win64/bin/PlomTrillVST.dll")"
  -DCLAP_X86_KB="$(kib "$win32/bin/plomtrill.clap")" -DCLAP_X64_KB="$(kib "$win64/bin/plomtrill.clap")"
  -DX86_KB=$(($(kib "$win32/bin/PlomTrillVST.dll") + $(kib "$win32/bin/plomtrill.clap"))))
mkdir -p "$(dirname "$output")"
makensis -V2 -NOCD "${defines[@]}" "$here/plomtrill.nsi"
