#!/usr/bin/env bash
# Installs the Debian 12 packages the project's commands need: only those
# that are missing, after a single apt-get update. Works as root and, for
# another user, through sudo.
#
#   scripts/setup.sh              the build and scripts/run-example.sh
#   scripts/setup.sh test         that, plus what scripts/test.sh runs
#   scripts/setup.sh bench        that, plus what scripts/bench.sh runs
#
# Profiles may be combined (scripts/setup.sh test bench). To add a package,
# add it to the array of the profile that needs it below.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/llvm-version.sh

# The build and the main command. The release tree is configured with the
# tests and benchmarks, so what configuring them finds is needed too: their
# libraries, and python3 (found for the browser tests of the report).
main_packages=(cmake ninja-build g++ rapidjson-dev libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev python3
               # the store: SQLite, and libpq for PostgreSQL; its seals'
               # SHA-256 (libcrypto) and its trace blocks' compression
               libsqlite3-dev libpq-dev libssl-dev libzstd-dev)

# The test legs: lint (git lists the files), sanitizers, fuzzers. clang, its
# runtime libraries and the lint tools are all of the one pinned LLVM.
test_packages=(git "clang-$llvm_version" "libclang-rt-$llvm_version-dev"
               "clang-format-$llvm_version" "clang-tidy-$llvm_version"
               # the installed-host test builds against dorva.pc
               pkgconf
               # the public C headers built for the 32-bit ABI too, and the
               # Python host package's tests
               gcc-multilib python3-pytest
               # the 32-bit Windows build and Wine to run it
               g++-mingw-w64-i686 wine wine32:i386
               # the release: the ABI check, the package check
               # (dpkg-dev: dpkg-shlibdeps, which the Debian packages need)
               abigail-tools lintian unzip dpkg-dev
               # the manual pages read as a user reads them
               groff-base
               # the report pages in a real browser: headless Chromium with a
               # font for its screenshots, driven through the DevTools protocol
               chromium fonts-dejavu-core python3 python3-websocket
               # a PostgreSQL server the store tests start, as user postgres
               postgresql)

# Foreign architectures the test legs need (dpkg --add-architecture), for
# packages named PACKAGE:ARCH in test_packages.
test_architectures=(i386)

# The benchmarks: GNU time for peak memory, strace for the trace's writes,
# valgrind for the instructions of a run,
# free for the machine's description, simdjson for the reading measured
# beside a general JSON parser, the 32-bit compiler for the i386 Linux
# build of the call timing (scripts/bench-windows.sh), the sqlite3 shell and
# zstd for the store's figures (a query timed, the trace compressed),
# headless Chromium for the report's filter (scripts/bench-report.sh).
bench_packages=(time strace valgrind procps libsimdjson-dev g++-multilib sqlite3 zstd
                chromium fonts-dejavu-core python3 python3-websocket)

packages=("${main_packages[@]}")
architectures=()
for profile in "$@"; do
  case "$profile" in
    test) packages+=("${test_packages[@]}") architectures+=("${test_architectures[@]}") ;;
    bench) packages+=("${bench_packages[@]}") ;;
    *) echo "usage: scripts/setup.sh [test] [bench]" >&2; exit 2 ;;
  esac
done

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    echo "setup: not root and no sudo: run scripts/setup.sh $* as root" >&2
    exit 1
  fi
  as_root=(sudo)
fi

# An architecture dpkg does not know yet is added; its package lists then
# come with the one update below.
new_architectures=()
for a in "${architectures[@]}"; do
  [[ $a == "$(dpkg --print-architecture)" ]] && continue
  dpkg --print-foreign-architectures | grep -qx "$a" || new_architectures+=("$a")
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]} + ${#new_architectures[@]})) || exit 0

for a in "${new_architectures[@]}"; do
  echo "setup: adding the $a architecture" >&2
  "${as_root[@]}" dpkg --add-architecture "$a"
done
"${as_root[@]}" apt-get update -qq
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
