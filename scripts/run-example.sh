#!/usr/bin/env bash
# The main job on the bundled example: installs what is missing, builds the
# release tree and plays the payroll run over examples/payroll-june.json.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target dorva_cli
exec build/release/cli/dorva run examples/payroll-june.json "$@"
