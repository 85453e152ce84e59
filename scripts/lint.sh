#!/usr/bin/env bash
# Style and static checks on the project's own code: clang-format must
# leave every file unchanged, clang-tidy must report nothing; on a failure
# clang-tidy's own messages are shown. Both tools are those of the pinned
# LLVM version (scripts/llvm-version.sh). Needs a configured build tree
# (compile_commands.json); defaults to build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/llvm-version.sh
build=${1:-build/release}

# The sanitizer and fuzz presets must compile with the same LLVM.
if grep -o '"CMAKE_CXX_COMPILER": *"[^"]*"' CMakePresets.json | grep -v "\"clang++-$llvm_version\"$"; then
  echo "lint: CMakePresets.json names a compiler other than clang++-$llvm_version" >&2
  exit 1
fi

mapfile -t sources < <(git ls-files '*.cc' '*.h' '*.hpp')
if ((${#sources[@]} == 0)); then
  echo "lint: git lists no sources here (scripts/setup.sh test installs git; the tree must be a clone)" >&2
  exit 1
fi
echo "lint: clang-format-$llvm_version on ${#sources[@]} files"
"clang-format-$llvm_version" --dry-run --Werror "${sources[@]}"

# The Windows implementations (*_windows.cc, windows_*.cc) are compiled by the
# windows-x86 build only, so they are not in this tree's compile commands.
mapfile -t units < <(git ls-files 'host/*.cc' 'calc/*.cc' 'module/*.cc' 'platform/*.cc' 'standin/*.cc' 'scenario/*.cc' 'store/*.cc' 'run/*.cc' 'schedule/*.cc' 'report/*.cc' 'cli/*.cc' ':!:*_windows.cc' ':!:*/windows_*.cc')
# clang-tidy reads the compile commands of the GCC build: the options only
# GCC knows are left out of the copy it reads.
tidy_db=$(mktemp -d)
trap 'rm -rf "$tidy_db"' EXIT
sed -e 's/ -mtls-dialect=gnu2//g' "$build/compile_commands.json" >"$tidy_db/compile_commands.json"
echo "lint: clang-tidy-$llvm_version on ${#units[@]} files"
# One file per call, its messages printed together when it fails (and the
# "N warnings generated." count of suppressed ones left out).
# shellcheck disable=SC2016
one_file='out=$("$0" -p "$1" --quiet --extra-arg=-Wno-unknown-warning-option "$2" 2>&1) &&
  ! printf "%s\n" "$out" | grep -qE "warning:|error:" && exit 0
printf "%s\n" "$out" | grep -vE "^[0-9]+ (warning|error)s? (and [0-9]+ errors? )?generated\.$"
exit 1'
if ! printf '%s\n' "${units[@]}" |
     xargs -P "$(nproc)" -n 1 sh -c "$one_file" "clang-tidy-$llvm_version" "$tidy_db"; then
  echo "lint: clang-tidy found the problems above" >&2
  exit 1
fi
