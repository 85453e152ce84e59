# The one LLVM version of the project, sourced by the scripts: the clang of
# the sanitizer and fuzz builds, its runtime libraries, clang-format and
# clang-tidy. CMakePresets.json names the same compiler (clang++-14);
# scripts/lint.sh checks that the two agree.
# shellcheck shell=bash
llvm_version=14
