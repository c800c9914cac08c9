#!/usr/bin/env bash
# The Windows zip: its name, exactly the two VST 2 DLLs and the two .clap files with the README
# and licence as text, each binary built for the architecture its folder names (the PE
# header's machine field), the DLLs exporting exactly VSTPluginMain and main, the .clap files
# exactly clap_entry.
# Usage: windows_zip_test.sh PACKAGE.zip BUILD_TREE (native, for the project version)
set -uo pipefail
# shellcheck source=tests/install/checks.sh
source "$(dirname "$0")/checks.sh"
zip=$(realpath "$1")
build=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
version=$(project_version "$build")

zipped_files() {
  cmake -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort
}

little_endian() { # file, offset, byte count
  od -An -tu1 -j "$2" -N "$3" "$1" | awk '{ for (i = NF; i >= 1; --i) v = v * 256 + $i } END { print v }'
}

# machine_is FILE HEX: the COFF header after the "PE\0\0" signature names that machine.
machine_is() {
  local pe signature machine
  pe=$(little_endian "$1" 60 4)
  signature=$(od -An -c -j "$pe" -N 2 "$1" | tr -d ' ')
  [ "$signature" = PE ] || { echo "no PE signature at $pe"; return 1; }
  machine=$(printf '0x%04x' "$(little_endian "$1" $((pe + 4)) 2)")
  [ "$machine" = "$2" ] || { echo "machine $machine, expected $2"; return 1; }
}

text_file_matches() { # zipped file, source file: the same lines, with CR LF endings
  cmp <(sed 's/$/\r/' "$source_dir/$2") "$scratch/unzipped/$1"
}

check "the zip is named PlomTrill-$version-windows.zip" \
  same_lines "PlomTrill-$version-windows.zip" "$(basename "$zip")"
check "the zip holds the two DLLs, the two .clap files, the README and the licence, nothing else" \
  same_lines "$(printf '%s\n' LICENSE.txt README.txt x64/PlomTrillVST.dll x64/plomtrill.clap \
    x86/PlomTrillVST.dll x86/plomtrill.clap)" \
  "$(zipped_files)"
mkdir "$scratch/unzipped"
check "the zip unpacks" bash -c "cd '$scratch/unzipped' && cmake -E tar xf '$zip'"
check "README.txt is the README with Windows line endings" text_file_matches README.txt README.md
check "LICENSE.txt is the licence with Windows line endings" text_file_matches LICENSE.txt LICENSE
for entry in "x86 0x014c i686" "x64 0x8664 x86_64"; do
  read -r folder machine toolchain <<<"$entry"
  dll="$scratch/unzipped/$folder/PlomTrillVST.dll"
  check "$folder/PlomTrillVST.dll is built for machine $machine" machine_is "$dll" "$machine"
  check "$folder/PlomTrillVST.dll exports exactly VSTPluginMain and main" \
    cmake -DBINARY="$dll" -DWINDOWS=1 -DOBJDUMP="$toolchain-w64-mingw32-objdump" \
    -P "$source_dir/tests/plugin/check_exports.cmake"
  clap="$scratch/unzipped/$folder/plomtrill.clap"
  check "$folder/plomtrill.clap is built for machine $machine" machine_is "$clap" "$machine"
  check "$folder/plomtrill.clap exports exactly clap_entry" \
    cmake -DBINARY="$clap" -DWINDOWS=1 -DOBJDUMP="$toolchain-w64-mingw32-objdump" -DEXPECTED=clap_entry \
    -P "$source_dir/tests/plugin/check_exports.cmake"
done
finish_checks
