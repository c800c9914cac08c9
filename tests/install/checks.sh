# Shared by the install and package checks: one "ok - NAME" or "not ok - NAME" line per
# check (what scripts/test counts), the expected file table, and the version.
# shellcheck shell=bash

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
checks_failed=0

# check NAME COMMAND...: runs the command; on failure prints its output under the name.
check() {
  local name=$1 output
  shift
  if output=$("$@" 2>&1); then
    echo "ok - $name"
  else
    echo "not ok - $name"
    sed 's/^/    /' <<<"$output"
    checks_failed=$((checks_failed + 1))
  fi
}

finish_checks() { return $((checks_failed > 0)); }

# The table of installed files relative to the prefix, sorted.
expected_files() {
  local line doc
  grep -v '^#' "$source_dir/tests/install/installed_files.txt" | while read -r line; do
    if [[ $line == */docs/\*.md ]]; then
      for doc in "$source_dir"/docs/*.md; do echo "${line%\*.md}$(basename "$doc")"; done
    else
      echo "$line"
    fi
  done | LC_ALL=C sort
}

# The files and links under a folder, relative to it, sorted.
files_under() {
  (cd "$1" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort)
}

# same_lines EXPECTED ACTUAL: equal, or a diff saying what is missing (<) and extra (>).
same_lines() {
  diff <(echo "$1") <(echo "$2")
}

# The project version, as the build tree's cache holds it from project().
project_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}

# demo_renders_like_the_build_tree RENDERER REFERENCE_WAV: the renderer, run from an
# unrelated folder with no plug-in named anywhere, writes the same bytes as the reference.
# In 24-bit PCM, because float files carry a PEAK chunk with the time of writing.
demo_renders_like_the_build_tree() {
  local renderer=$1 reference=$2 work status=0
  work=$(mktemp -d)
  (cd "$work" && env -u PLOMTRILL_PLUGIN "$renderer" --demo -q --format 24 -o demo.wav) || status=$?
  [ $status -eq 0 ] && cmp "$reference" "$work/demo.wav" || status=1
  rm -rf "$work"
  return $status
}

# The build tree's own demo rendering, the reference for the installed renderers.
reference_demo() { # build tree, output file
  env -u PLOMTRILL_PLUGIN "$1/bin/plomtrill-render" --demo -q --format 24 --force -o "$2"
}

# The plug-in binaries under a folder: every shared library in lib/vst/, lib/lv2/*/ and
# lib/clap/ (and any other .so or .clap below it).
plugin_binaries_under() {
  find "$1" -type f \( -name '*.so' -o -name '*.clap' \) | LC_ALL=C sort
}

# made_by_the_plugin_rule BINARY: what every plug-in binary is made with, read off the file:
# it exports only its format's entry names, needs nothing beyond libc, libm and libX11 (its
# C++ runtime is inside and hidden), leaves no symbol for another library to bind but those,
# and carries no symbol table beyond the dynamic one.
made_by_the_plugin_rule() {
  local binary=$1 exports expected needed
  case $(basename "$binary") in
  PlomTrillVST.so) expected="VSTPluginMain main" ;;
  plomtrill_dsp.so) expected="lv2_descriptor" ;;
  plomtrill_ui.so) expected="lv2ui_descriptor" ;;
  *.clap) expected="clap_entry" ;;
  *) echo "$binary: not a plug-in binary this project makes"; return 1 ;;
  esac
  exports=$(nm -D --defined-only "$binary" | awk '{ print $3 }' | LC_ALL=C sort | xargs)
  [ "$exports" = "$(tr ' ' '\n' <<<"$expected" | LC_ALL=C sort | xargs)" ] ||
    { echo "$binary exports [$exports], expected [$expected]"; return 1; }
  needed=$(objdump -p "$binary" | awk '$1 == "NEEDED" { print $2 }' |
    grep -vxE 'libc\.so\.6|libm\.so\.6|libX11\.so\.6|ld-linux-x86-64\.so\.2' || true)
  [ -z "$needed" ] || { echo "$binary needs $needed"; return 1; }
  # (Weak references, which the static runtime keeps for optional features, bind to nothing.)
  if nm -D --undefined-only "$binary" | awk '$1 == "U"' | grep -E 'GLIBCXX|CXXABI|_Z'; then
    echo "$binary leaves C++ runtime symbols for the host's runtime to bind"
    return 1
  fi
  if nm "$binary" >/dev/null 2>&1 && [ -n "$(nm "$binary" 2>/dev/null)" ]; then
    echo "$binary is not stripped"
    return 1
  fi
}

# every_plugin_binary_made_by_the_rule FOLDER: the check above on each binary found, and at least
# one found.
every_plugin_binary_made_by_the_rule() {
  local binary found=0 status=0
  while read -r binary; do
    found=$((found + 1))
    made_by_the_plugin_rule "$binary" || status=1
  done < <(plugin_binaries_under "$1")
  [ $found -gt 0 ] || { echo "no plug-in binary under $1"; return 1; }
  echo "$found plug-in binaries checked"
  return $status
}
