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
