#!/usr/bin/env bash
# Installs the build tree into a fresh prefix and builds a small C host
# against that installation alone, twice: with pkg-config and as a CMake
# project with find_package(dorva). Each host settles a loan through the
# installed library. Nothing of the source or build tree may be reached:
# the host is copied out first, and every path the builds use is checked.
#   install_test.sh BUILD_DIR SOURCE_DIR
# The work happens in a temporary directory outside both trees, removed at
# the end.
set -euo pipefail
build=$(realpath "$1") source=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/dorva-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
cp "$source/tests/install/host.c" "$source/tests/install/CMakeLists.txt" "$work/"
libdir=$(dirname "$(find "$prefix" -name 'libdorva.so' | head -n 1)")
expected=$'K001 50000\nS001 12'

# Nothing of the release but what a user needs.
for must in include/dorva/dorva.h include/dorva/layout.h bin/dorva share/doc/dorva/LICENSE \
            share/doc/dorva/README.md share/doc/dorva/docs/store.md share/man/man1/dorva.1.gz \
            share/bash-completion/completions/dorva; do
  [[ -e $prefix/$must ]] || { echo "install: $must missing" >&2; exit 1; }
done
# A manual page for dorva and each of its commands.
for command in $("$prefix/bin/dorva" --help | awk '/^COMMANDS$/ { on = 1; next } /^[A-Z]/ && !/^COMMANDS$/ { on = 0 } on && /^       [a-z]/ { print $1 }'); do
  [[ -e $prefix/share/man/man1/dorva-$command.1.gz ]] || { echo "install: no manual page dorva-$command(1)" >&2; exit 1; }
done

# Every document an installed document or the help names is installed: each
# relative link of the README and the guides resolves inside the
# installation, and so does each docs/NAME.md they and the help name.
docdir=$prefix/share/doc/dorva
"$prefix/bin/dorva" help >"$work/help.txt"
for command in $("$prefix/bin/dorva" --help |
  awk '/^COMMANDS$/ { on = 1; next } /^[A-Z]/ && !/^COMMANDS$/ { on = 0 } on && /^       [a-z]/ { print $1 }'); do
  "$prefix/bin/dorva" help "$command"; done >>"$work/help.txt"
python3 - "$prefix" "$docdir" "$work/help.txt" <<'PY' || exit 1
import os, re, sys
prefix, docdir = (os.path.realpath(p) for p in sys.argv[1:3])
help_text = open(sys.argv[3], encoding="utf-8").read()
broken = []
def inside(path):
    real = os.path.realpath(path)
    return os.path.exists(real) and (real == prefix or real.startswith(prefix + os.sep))
def named(text, where):
    # docs/NAME.md as the README, the guides and the help name them, from the
    # top of the documents; an installed path by its place under share/doc.
    for name in re.findall(r"(?<![\w/.-])(docs/[\w.-]+\.(?:md|png))", text):
        if not inside(os.path.join(docdir, name)):
            broken.append(f"{where}: {name}")
    for name in re.findall(r"/share/doc/dorva/([\w./-]*[\w])", text):
        if not inside(os.path.join(docdir, name)):
            broken.append(f"{where}: {name}")
docs = [os.path.join(d, f) for d, _, fs in os.walk(docdir) for f in fs if f.endswith(".md")]
for doc in docs:
    text = open(doc, encoding="utf-8").read()
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"[a-z]+:", target) or target.startswith("#"):
            continue
        if not inside(os.path.join(os.path.dirname(doc), target.split("#")[0])):
            broken.append(f"{os.path.relpath(doc, docdir)}: link {target}")
    named(text, os.path.relpath(doc, docdir))
named(help_text, "dorva help")
if not docs:
    broken.append("no document installed")
for b in broken:
    print(f"install: {b} is not in the installation", file=sys.stderr)
sys.exit(1 if broken else 0)
PY

[[ -L $libdir/libdorva.so && -L $libdir/libdorva.so.1 ]] || { echo "install: library links missing" >&2; exit 1; }
if find "$prefix" -name '*.a' | grep -q .; then
  echo "install: a static library was installed:" >&2
  find "$prefix" -name '*.a' >&2
  exit 1
fi
[[ $(objdump -p "$libdir/libdorva.so" | awk '/SONAME/ {print $2}') == libdorva.so.1 ]] ||
  { echo "install: SONAME is not libdorva.so.1" >&2; exit 1; }

# With pkg-config.
export PKG_CONFIG_PATH=$libdir/pkgconfig
cc -std=c99 -Wall -Wextra -pedantic -Werror -o "$work/host-pc" "$work/host.c" $(pkg-config --cflags --libs dorva)
got=$(LD_LIBRARY_PATH=$libdir "$work/host-pc")
[[ $got == "$expected" ]] || { echo "install: pkg-config host printed: $got" >&2; exit 1; }
[[ $(pkg-config --modversion dorva) == "$("$prefix/bin/dorva" --version | awk '{print $2}')" ]] ||
  { echo "install: pkg-config version differs from dorva --version" >&2; exit 1; }

# As a CMake project.
cmake -S "$work" -B "$work/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
got=$("$work/cmake-build/host")
[[ $got == "$expected" ]] || { echo "install: CMake host printed: $got" >&2; exit 1; }

# The Python package, where the installation put it, over the installed
# library found by name (libdorva.so.1), settles the same loan.
site=$(dirname "$(find "$prefix" -path '*/dist-packages/dorva/__init__.py' | head -n 1)")
[[ -d $site ]] || { echo "install: the Python package is missing" >&2; exit 1; }
got=$(cd "$work" && PYTHONPATH=$(dirname "$site") LD_LIBRARY_PATH=$libdir python3 -c '
import dorva
h = dorva.Host()
h.concepts = {"S001"}
h.balances = {("K001", "L-0001"): 400000}
h.cpr.update_from({"F_Ini": "2026-06-01", "F_Fin": "2026-06-30"})
h.tnm.update_from({"dias_p": 30, "fac_seg": 1, "div_seg": 30})
s = h.settle(msp={"EMPLEADO": "E001", "Prestamo": "L-0001", "F_Prestamo": "2026-01-10", "Vlr_Prestamo": 1000000,
                  "Amortizacion": 30, "Cuota": 50000, "Tasa_Seg": 1.2},
             cmp={"Cpto_K": "K001", "Cpto_S": "S001"})
for code, amount in s.rows:
    print(code, "%g" % amount)
')
[[ $got == "$expected" ]] || { echo "install: the Python host printed: $got" >&2; exit 1; }

# The builds saw the installation only.
if grep -rqs -e "$source" -e "$build" "$work/cmake-build/CMakeCache.txt" "$work/cmake-build/build.ninja" \
    "$libdir/pkgconfig/dorva.pc" "$libdir/cmake/dorva"; then
  echo "install: a build points into the source or build tree" >&2
  exit 1
fi
echo "install: pkg-config, find_package and Python hosts settled the loan"
