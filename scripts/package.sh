#!/usr/bin/env bash
# Makes the release packages in one command:
#   - the Debian packages libdorva1, libdorva-dev and dorva (preset package:
#     Release, installed under /usr), in build/package/;
#   - with --windows, the zip of the 32-bit Windows build (preset
#     windows-x86), in build/windows-x86/.
# --check then lists each Debian package's contents and runs lintian on
# them, failing on any error or warning (its notes are shown).
#
#   scripts/package.sh [--windows] [--check]
set -euo pipefail
cd "$(dirname "$0")/.."

windows=0 check=0
for a in "$@"; do
  case "$a" in
    --windows) windows=1 ;;
    --check) check=1 ;;
    *) echo "usage: scripts/package.sh [--windows] [--check]" >&2; exit 2 ;;
  esac
done
profiles=()
((check || windows)) && profiles+=(test)
scripts/setup.sh "${profiles[@]}"

cmake --preset package >/dev/null
cmake --build --preset package -j "$(nproc)"
rm -f build/package/*.deb
(cd build/package && cpack -G DEB >/dev/null)
debs=(build/package/*.deb)
printf 'package: %s\n' "${debs[@]}"

if ((windows)); then
  cmake --preset windows-x86 >/dev/null
  cmake --build --preset windows-x86 -j "$(nproc)"
  rm -f build/windows-x86/*.zip
  (cd build/windows-x86 && cpack -G ZIP >/dev/null)
  zips=(build/windows-x86/*.zip)
  printf 'package: %s\n' "${zips[@]}"
fi

if ((check)); then
  for deb in "${debs[@]}"; do
    echo "== $deb"
    dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Depends\|Architecture\):/  \1:/p'
    dpkg-deb --contents "$deb" | awk '{ print "  " $6 ($7 ? " " $7 " " $8 : "") }'
  done
  findings=$(lintian --tag-display-limit 0 --display-info "${debs[@]}" 2>&1 | grep -v 'running with root privileges' || true)
  [[ -n $findings ]] && echo "$findings" >&2
  if grep -q '^[EW]: ' <<<"$findings"; then
    echo "package: lintian found errors or warnings" >&2
    exit 1
  fi
  echo "package: lintian: no error, no warning"
  if ((windows)); then
    # What a Windows integrator needs: the DLL with the program beside it
    # (its debug information apart, in debug/),
    # the headers, the export list for an MSVC import library, mingw's
    # import library, the guide and the licence.
    listing=$(unzip -Z1 "${zips[0]}")
    for must in bin/dorva.dll debug/dorva.dll.debug bin/dorva.exe lib/dorva.def lib/libdorva.dll.a include/dorva/dorva.h \
                include/dorva/layout.h share/doc/dorva/LICENSE share/doc/dorva/docs/host-integration.md; do
      grep -qx "[^/]*/$must" <<<"$listing" || { echo "package: ${zips[0]} lacks $must" >&2; exit 1; }
    done
    echo "package: ${zips[0]} holds the DLL, the program, headers, export list, import library, guide and licence"
  fi
fi
