#!/usr/bin/env bash
# The Debian package: its name and version, the table's files, a Depends that covers
# every library its binaries link (JACK's among them), the renderer, the three plug-in formats
# and the standalone program working from an unpacked root, and
# lintian without errors (its warnings are printed).
# Usage: deb_package_test.sh PACKAGE.deb BUILD_TREE
set -uo pipefail
# shellcheck source=tests/install/checks.sh
source "$(dirname "$0")/checks.sh"
deb=$(realpath "$1")
build=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
version=$(project_version "$build")
reference_demo "$build" "$scratch/reference.wav" || { echo "not ok - build tree renders its demo"; exit 1; }

packaged_files() {
  dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | LC_ALL=C sort
}

# The package of every shared library the renderer or the plug-ins link directly must
# be named in Depends (dpkg-shlibdeps works them out; nothing is written by hand).
depends_covers_linked_libraries() {
  local depends binary needed library owner missing=0
  # Alternatives ("libjack-jackd2-0 | libjack-0.125") count as each of their packages.
  depends=$(dpkg-deb -f "$deb" Depends | sed 's/ ([^)]*)//g; s/, /\n/g; s/ | /\n/g')
  [ -n "$depends" ] || { echo "no Depends field"; return 1; }
  for binary in "$scratch/root/usr/bin/plomtrill-render" "$scratch/root/usr/bin/plomtrill" \
    "$scratch/root/usr/lib/vst/PlomTrillVST.so" \
    "$scratch/root/usr/lib/lv2/plomtrill.lv2/"*.so "$scratch/root/usr/lib/clap/plomtrill.clap"; do
    for needed in $(objdump -p "$binary" | awk '$1 == "NEEDED" { print $2 }'); do
      # The dynamic loader shows as its path alone, the others as "name => path".
      library=$(ldd "$binary" | awk -v name="$needed" '$1 == name { print $3 }
        substr($1, length($1) - length(name)) == "/" name { print $1 }')
      [ -n "$library" ] || { echo "$needed is not found"; missing=1; continue; }
      # Debian 12 lists some libraries under /usr/lib, others under /lib.
      owner=$(dpkg-query -S "$library" "/usr$library" "${library#/usr}" 2>/dev/null | head -n 1 | cut -d: -f1)
      [ -n "$owner" ] || { echo "no package owns $needed ($library)"; missing=1; continue; }
      grep -qxF "$owner" <<<"$depends" || { echo "$needed ($owner) not in Depends"; missing=1; }
    done
  done
  return $missing
}

lintian_reports_no_errors() {
  local report
  report=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null)
  grep '^W: ' <<<"$report" | sed 's/^/# lintian warning: /' >&3
  ! grep '^E: ' <<<"$report"
}

check "the package is named plomtrill_${version}_amd64.deb" \
  same_lines "plomtrill_${version}_amd64.deb" "$(basename "$deb")"
check "the package's version is $version" same_lines "$version" "$(dpkg-deb -f "$deb" Version)"
check "dpkg-deb --contents lists the table's files under /usr and nothing else" \
  same_lines "$(expected_files)" "$(packaged_files)"
check "the package unpacks into a throw-away root" dpkg-deb -x "$deb" "$scratch/root"
check "Depends names the package of every library the binaries link" depends_covers_linked_libraries
check "the unpacked renderer finds the unpacked plug-in and renders as the build tree does" \
  demo_renders_like_the_build_tree "$scratch/root/usr/bin/plomtrill-render" "$scratch/reference.wav"
check "the unpacked plug-in passes the host harness's tests" \
  env PLOMTRILL_PLUGIN="$scratch/root/usr/lib/vst/PlomTrillVST.so" "$build/bin/plomtrill-host-tests" --gtest_brief=1
check "every packaged plug-in binary is made by the plug-in rule" \
  every_plugin_binary_made_by_the_rule "$scratch/root/usr/lib"
check "the unpacked LV2 bundle validates and lv2info lists it with its ports and presets" \
  "$source_dir/tests/lv2/check_bundle.sh" "$scratch/root/usr/lib/lv2/plomtrill.lv2" \
  "$(cut -d. -f2 <<<"$version")" "$(cut -d. -f3 <<<"$version")"
check "the unpacked LV2 bundle sounds as the unpacked VST 2 plug-in, bit for bit" \
  env PLOMTRILL_LV2_BUNDLE="$scratch/root/usr/lib/lv2/plomtrill.lv2" \
  PLOMTRILL_PLUGIN="$scratch/root/usr/lib/vst/PlomTrillVST.so" "$build/bin/plomtrill-lv2-tests" --gtest_brief=1
check "the unpacked CLAP plug-in sounds as the unpacked VST 2 plug-in and answers as it should" \
  env PLOMTRILL_CLAP="$scratch/root/usr/lib/clap/plomtrill.clap" \
  PLOMTRILL_PLUGIN="$scratch/root/usr/lib/vst/PlomTrillVST.so" "$build/bin/plomtrill-clap-tests" --gtest_brief=1
check "the unpacked plomtrill sounds as the unpacked VST 2 plug-in, bit for bit" \
  env PLOMTRILL_STANDALONE="$scratch/root/usr/bin/plomtrill" \
  PLOMTRILL_PLUGIN="$scratch/root/usr/lib/vst/PlomTrillVST.so" \
  "$build/bin/plomtrill-standalone-tests" --gtest_brief=1 --gtest_filter='StandaloneAgainstVst.*'
check "Depends names the JACK library" bash -c "dpkg-deb -f '$deb' Depends | grep -q libjack"
exec 3>&1
check "lintian reports no errors" lintian_reports_no_errors
finish_checks
