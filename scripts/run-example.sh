#!/usr/bin/env bash
# The main job on the bundled example, through the embedded store: installs
# what is missing, builds the release tree, imports
# examples/payroll-june.json into a new SQLite store under build/, settles
# June from it, makes and settles July with --next, prints the rows of
# both periods, and ends with the store's log. Any further arguments go to both runs (--trace FILE, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target dorva_cli
dorva=build/release/cli/dorva

store=build/example-$(date +%Y%m%d-%H%M%S)-$$.db
rm -f "$store"
"$dorva" import examples/payroll-june.json "$store"
echo "== June (2026-06-01 to 2026-06-30)"
"$dorva" run "$store" --period 2026-06-01 "$@"
echo "== July, the period after June (--next)"
"$dorva" run "$store" --next "$@"
echo "== the store: $store"
"$dorva" log "$store"
