#!/usr/bin/env bash
# The store's figures: a generated payroll (1 million loans by default,
# --loans=N to change it) settled from the file, imported into SQLite and
# into PostgreSQL and settled from each, trace off; wall and user time and
# peak memory of every command (GNU time), and dorva's own split of a run
# into reading, calls and writing (--timings). The PostgreSQL server is
# one of the script's own, as the tests start it: initdb into a temporary
# directory as the user postgres, a Unix socket there, stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
loans=1000000
for arg in "$@"; do
  case "$arg" in
    --loans=*) loans=${arg#--loans=} ;;
    *) echo "usage: scripts/bench-store.sh [--loans=N]" >&2; exit 2 ;;
  esac
done
scripts/setup.sh test bench
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target dorva_cli dorva_scenario_gen
dorva=$PWD/build/release/cli/dorva
work=$(mktemp -d /tmp/dorva-bench-store-XXXXXX)
pg_bin=$(ls -d /usr/lib/postgresql/*/bin | tail -1)
chown postgres "$work"
stop_server() {
  [[ -f $work/data/postmaster.pid ]] && runuser -u postgres -- "$pg_bin/pg_ctl" -D "$work/data" -m fast -w stop >/dev/null
  rm -rf "$work"
}
trap stop_server EXIT
cd "$work"
timed() { /usr/bin/time -f "  %e s wall, %U s user, %M KiB peak" "$@"; }

"$OLDPWD/build/release/bench/dorva_scenario_gen" --loans "$loans" --output payroll.json
echo "== $loans loans, $(du -m payroll.json | cut -f1) MB of scenario; $(nproc) cores"
echo "== the file: dorva run payroll.json --output file.csv"
timed "$dorva" run payroll.json --output file.csv --timings

echo "== SQLite: import"
timed "$dorva" import payroll.json payroll.db
echo "== SQLite: dorva run payroll.db --output sqlite.csv ($(du -m payroll.db | cut -f1) MB of store)"
timed "$dorva" run payroll.db --output sqlite.csv --timings
cmp -s file.csv sqlite.csv && echo "  the same rows as the file"

runuser -u postgres -- "$pg_bin/initdb" -D "$work/data" -U postgres -A trust --no-sync >/dev/null
runuser -u postgres -- "$pg_bin/pg_ctl" -D "$work/data" -l "$work/data/server.log" -w \
  -o "-k $work -c listen_addresses= -c fsync=off -c max_wal_size=4GB" start >/dev/null
runuser -u postgres -- "$pg_bin/createdb" -h "$work" payroll
uri="postgresql:///payroll?host=$work&user=postgres"
echo "== PostgreSQL: import"
timed "$dorva" import payroll.json "$uri"
echo "== PostgreSQL: dorva run $uri --output pg.csv"
timed "$dorva" run "$uri" --output pg.csv --timings
cmp -s file.csv pg.csv && echo "  the same rows as the file"
