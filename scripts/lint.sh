#!/usr/bin/env bash
# Style and static checks on the project's own code: clang-format must
# leave every file unchanged, clang-tidy must report nothing. Needs a
# configured build tree (compile_commands.json); defaults to build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}

mapfile -t sources < <(git ls-files '*.cc' '*.h' '*.hpp')
echo "lint: clang-format on ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

mapfile -t units < <(git ls-files 'host/*.cc' 'calc/*.cc' 'module/*.cc' 'platform/*.cc' 'standin/*.cc' 'scenario/*.cc' 'run/*.cc' 'cli/*.cc')
echo "lint: clang-tidy on ${#units[@]} files"
printf '%s\n' "${units[@]}" |
  xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option 2>/dev/null |
  { ! grep -E 'warning:|error:'; }
