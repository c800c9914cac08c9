#!/usr/bin/env bash
# cmake --install of the native build tree, as a system install (DESTDIR, prefix /usr)
# and as a per-user one (prefix ~/.local): the table's files and nothing else, the
# plug-in loading from there through the host harness, the LV2 bundle valid and sounding
# as the installed VST 2 plug-in, the CLAP plug-in and the standalone program sounding as it too,
# the menu entry valid, and the installed renderer
# finding the installed plug-in with no option. Usage: install_tree_test.sh BUILD_TREE
set -uo pipefail
# shellcheck source=tests/install/checks.sh
source "$(dirname "$0")/checks.sh"
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
reference_demo "$build" "$scratch/reference.wav" || { echo "not ok - build tree renders its demo"; exit 1; }
version=$(project_version "$build")

installed_renderer_names_its_plugin() { # renderer, plug-in
  local help
  help=$(env -u PLOMTRILL_PLUGIN "$1" --help) || return 1
  grep -qxF "Plug-in: $2" <<<"$help" || { echo "--help says: $(tail -n 4 <<<"$help")"; return 1; }
}

renderer_tells_where_it_looked() { # renderer, folder it should name
  local help
  help=$(env -u PLOMTRILL_PLUGIN "$1" --help) || return 1
  grep -qF "  $2/PlomTrillVST.so" <<<"$help" || { echo "--help says: $help"; return 1; }
}

menu_entry_is_valid() { # prefix
  local entry=$1/share/applications/plomtrill.desktop
  desktop-file-validate "$entry" || return 1
  grep -qx 'Exec=plomtrill' "$entry" && [ -x "$1/bin/plomtrill" ] || { echo "no plomtrill to run"; return 1; }
  # A PNG's signature, then its header chunk with the width and height (128 = 0x80).
  grep -qx 'Icon=plomtrill' "$entry" &&
    [ "$(head -c 24 "$1/share/icons/hicolor/128x128/apps/plomtrill.png" | od -An -tx1 | tr -d ' \n')" = \
      89504e470d0a1a0a0000000d494844520000008000000080 ] || { echo "no 128 x 128 PNG icon"; return 1; }
  grep -qx 'Categories=AudioVideo;Audio;Midi;Music;X-Jack;' "$entry"
}

install_as() { # kind
  if [ "$1" = system ]; then
    DESTDIR="$scratch/destdir" cmake --install "$build" --prefix /usr
  else
    cmake --install "$build" --prefix "$scratch/home/.local"
  fi
}

for kind in system per-user; do
  root="$scratch/destdir/usr"
  [ $kind = per-user ] && root="$scratch/home/.local"
  check "$kind install: cmake --install succeeds" install_as $kind
  check "$kind install: the table's files and nothing else" \
    same_lines "$(expected_files)" "$(files_under "$root")"
  check "$kind install: the host harness's tests pass on the installed plug-in" \
    env PLOMTRILL_PLUGIN="$root/lib/vst/PlomTrillVST.so" "$build/bin/plomtrill-host-tests" --gtest_brief=1
  check "$kind install: every plug-in binary is made by the plug-in rule" \
    every_plugin_binary_made_by_the_rule "$root/lib"
  check "$kind install: the LV2 bundle validates and lv2info lists it with its ports and presets" \
    "$source_dir/tests/lv2/check_bundle.sh" "$root/lib/lv2/plomtrill.lv2" "$(cut -d. -f2 <<<"$version")" \
    "$(cut -d. -f3 <<<"$version")"
  check "$kind install: the installed LV2 bundle sounds as the installed VST 2 plug-in, bit for bit" \
    env PLOMTRILL_LV2_BUNDLE="$root/lib/lv2/plomtrill.lv2" PLOMTRILL_PLUGIN="$root/lib/vst/PlomTrillVST.so" \
    "$build/bin/plomtrill-lv2-tests" --gtest_brief=1
  check "$kind install: the installed LV2 UI shows the picture" \
    env PLOMTRILL_LV2_BUNDLE="$root/lib/lv2/plomtrill.lv2" "$build/bin/plomtrill-lv2-ui-tests" --gtest_brief=1
  check "$kind install: the installed CLAP plug-in sounds as the installed VST 2 plug-in and answers as it should" \
    env PLOMTRILL_CLAP="$root/lib/clap/plomtrill.clap" PLOMTRILL_PLUGIN="$root/lib/vst/PlomTrillVST.so" \
    "$build/bin/plomtrill-clap-tests" --gtest_brief=1
  check "$kind install: --demo finds the installed plug-in and renders as the build tree does" \
    demo_renders_like_the_build_tree "$root/bin/plomtrill-render" "$scratch/reference.wav"
  check "$kind install: the installed plomtrill sounds as the installed VST 2 plug-in, bit for bit" \
    env PLOMTRILL_STANDALONE="$root/bin/plomtrill" PLOMTRILL_PLUGIN="$root/lib/vst/PlomTrillVST.so" \
    "$build/bin/plomtrill-standalone-tests" --gtest_brief=1 --gtest_filter='StandaloneAgainstVst.*'
  check "$kind install: the menu entry validates and names the installed program and icon" \
    menu_entry_is_valid "$root"
  check "$kind install: --help names the installed plug-in" \
    installed_renderer_names_its_plugin "$root/bin/plomtrill-render" "$root/lib/vst/PlomTrillVST.so"
done

check "installed --version shows the project version $version" \
  same_lines "plomtrill-render $version" "$("$root/bin/plomtrill-render" --version)"
for page in plomtrill-render plomtrill; do
  check "the manual page $page(1) formats without warnings and names the version" \
    bash -c "zcat '$root/share/man/man1/$page.1.gz' | groff -man -ww -z -rCHECKSTYLE=1 2>&1 |
             { ! grep .; } && zcat '$root/share/man/man1/$page.1.gz' | grep -qF 'PlomTrill $version'"
done
check "installed plomtrill --version shows the project version $version" \
  same_lines "plomtrill $version" "$("$root/bin/plomtrill" --version)"
rm "$root/lib/vst/PlomTrillVST.so"
check "with the plug-in gone, --help says where it looked" \
  renderer_tells_where_it_looked "$root/bin/plomtrill-render" "$root/lib/vst"
finish_checks
