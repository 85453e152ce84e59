#!/usr/bin/env bash
# The README's two commands as a new user meets them: a minimal Debian 12
# root (debootstrap --variant=minbase: nothing but dpkg and apt), a fresh
# clone of a branch copied in as a downloaded source would be, nothing
# installed by hand, then, in a chroot with /proc, /sys and /dev mounted,
# scripts/run-example.sh and scripts/test.sh in this order. Prints the
# status, the time and the packages each command installed; exits 1 if
# either fails. Root only.
#
#   scripts/check-fresh-machine.sh [--main-only] [--rev=REV] [--dir=DIR] [--cpus=N]
#   scripts/check-fresh-machine.sh --packages=DEBS [--dir=DIR]
#
# --main-only   run scripts/run-example.sh only
# --packages    instead of the README's commands, the Debian packages in the
#               directory DEBS (scripts/package.sh writes build/package/):
#               installed with apt-get install ./*.deb, then the installed
#               dorva plays the installed example, and a small C host
#               (tests/install/host.c) builds with pkg-config and settles
#               a loan
# --rev         the commit to check out in the clone: a branch, a tag or a
#               commit of this repository (default main)
# --dir         the work directory (default build/fresh-machine): base/ is
#               the bootstrapped system, kept for the next check; root/ is
#               this check's copy of it, made again each time, removed when
#               both commands pass; logs/ holds each command's output;
#               apt-archives/ the packages downloaded, reused by the next check
# --cpus        the processors the commands may use (default 8), so that
#               their builds' nproc sees a machine of that size
#
# The mirror is the one this machine's apt uses for bookworm
# (DEBIAN_MIRROR overrides it). Everything mounted is unmounted at the
# end, on failure and interruption too, after the processes left running
# inside the root are ended.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

main_only=0 rev=main dir=$top/build/fresh-machine cpus=8 packages=
for a in "$@"; do
  case "$a" in
    --main-only) main_only=1 ;;
    --rev=?*) rev=${a#--rev=} ;;
    --dir=?*) dir=${a#--dir=} ;;
    --cpus=[1-9]*) cpus=${a#--cpus=}; [[ $cpus =~ ^[0-9]+$ ]] || { echo "check-fresh-machine: --cpus takes a number" >&2; exit 2; } ;;
    --packages=?*) packages=$(cd "${a#--packages=}" && pwd) ;;
    *) echo "usage: scripts/check-fresh-machine.sh [--main-only | --packages=DEBS] [--rev=REV] [--dir=DIR] [--cpus=N]" >&2; exit 2 ;;
  esac
done
if [[ $(id -u) -ne 0 ]]; then
  echo "check-fresh-machine: needs root (debootstrap, mount, chroot)" >&2
  exit 2
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd -P)
((cpus <= $(nproc))) || cpus=$(nproc)
root=$dir/root
logs=$dir/logs

# The URI apt uses for the bookworm suite, from one-line or deb822 sources.
host_mirror() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $f ]] || continue
    sed -E 's/\[[^]]*\]//' "$f" | awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }'
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    awk 'BEGIN { RS = ""; FS = "\n" } {
      uri = ""; ok = 0
      for (i = 1; i <= NF; ++i) {
        if ($i ~ /^URIs:/) { split($i, u, /[ \t]+/); uri = u[2] }
        if ($i ~ /^Suites:/ && $i ~ /[ \t]bookworm([ \t]|$)/) ok = 1
      }
      if (ok && uri != "") { print uri; exit }
    }' "$f"
  done
}
mirror=${DEBIAN_MIRROR:-$(host_mirror | head -1)}
mirror=${mirror:-http://deb.debian.org/debian}

now() { date +%s; }
elapsed() { local s=$(($(now) - $1)); printf '%dm%02ds' $((s / 60)) $((s % 60)); }

# Mount points of the check, deepest last; unmounted in reverse order.
mounted=()
mounts_under_root() { awk -v r="$root" '$5 == r || index($5, r "/") == 1 { print $5 }' /proc/self/mountinfo; }
cleanup() {
  local pid i
  # Processes whose root is the check's root (a server a test left running).
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [[ $(readlink "/proc/$pid/root" 2>/dev/null) == "$root" ]] && kill -KILL "$pid" 2>/dev/null || true
  done
  sleep 1
  for ((i = ${#mounted[@]} - 1; i >= 0; --i)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
  done
  mounted=()
  if [[ -n $(mounts_under_root) ]]; then
    echo "check-fresh-machine: still mounted under $root:" >&2
    mounts_under_root >&2
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if ! command -v debootstrap >/dev/null; then
  echo "== installing debootstrap on this machine"
  apt-get install -y -qq --no-install-recommends debootstrap >/dev/null ||
    { apt-get update -qq && apt-get install -y -qq --no-install-recommends debootstrap >/dev/null; }
fi

if [[ ! -f $dir/base/.complete ]]; then
  echo "== debootstrap --variant=minbase bookworm from $mirror"
  t=$(now)
  rm -rf --one-file-system "$dir/base"
  debootstrap --variant=minbase bookworm "$dir/base" "$mirror" >"$dir/debootstrap.log" 2>&1 ||
    { tail -n 20 "$dir/debootstrap.log" >&2; exit 1; }
  touch "$dir/base/.complete"
  echo "   done in $(elapsed "$t")"
fi

if [[ -n $(mounts_under_root) ]]; then
  echo "check-fresh-machine: $root has mounts left from an earlier check; unmount them first" >&2
  mounts_under_root >&2
  exit 1
fi
echo "== fresh root from the base, $rev cloned into /root/dorva"
rm -rf --one-file-system "$root" "$logs"
mkdir -p "$logs"
cp -a "$dir/base" "$root"
rm -f "$root/.complete"
cp /etc/resolv.conf "$root/etc/resolv.conf"
git clone -q --no-checkout "$(git -C "$top" rev-parse --path-format=absolute --git-common-dir)" "$root/root/dorva"
git -C "$root/root/dorva" checkout -q --detach "$(git -C "$top" rev-parse --verify "$rev^{commit}")"
echo "   $(git -C "$root/root/dorva" log -1 --format='%h %s')"
echo "   base system: $(chroot "$root" dpkg-query -W -f='${Package}\n' | wc -l) packages"

bind() { mount "$@"; mounted+=("${!#}"); mount --make-private "${!#}"; }
bind -t proc proc "$root/proc"
bind -t sysfs sysfs "$root/sys"
bind --bind /dev "$root/dev"
bind --bind /dev/pts "$root/dev/pts"
bind -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
# The downloaded .deb files are kept for the next check (what is installed
# is still decided by scripts/setup.sh alone).
mkdir -p "$dir/apt-archives/partial"
bind --bind "$dir/apt-archives" "$root/var/cache/apt/archives"
chmod 1777 "$root/tmp"

# One README command in the root, as root, in a bare environment; its
# output goes to logs/NAME.log, its section headers are shown with the time
# since it started.
status=0
play() {
  local name=$1 command=$2 t before rc
  before=$(chroot "$root" dpkg-query -W -f='${Package}\n' | wc -l)
  echo "== $command"
  t=$(now)
  set +e
  taskset -c "0-$((cpus - 1))" chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "cd /root/dorva && $command" 2>&1 |
    while IFS= read -r line || [[ -n $line ]]; do
      printf '%s\n' "$line" >>"$logs/$name.log"
      [[ $line == "== "* || $line == "setup: "* ]] && printf '   %s  %s\n' "$(elapsed "$t")" "$line"
    done
  rc=${PIPESTATUS[0]}
  set -e
  echo "   exit $rc after $(elapsed "$t"); $(($(chroot "$root" dpkg-query -W -f='${Package}\n' | wc -l) - before)) packages installed; log $logs/$name.log"
  if ((rc != 0)); then
    echo "   FAILED; end of the log:"
    tail -n 30 "$logs/$name.log" | sed 's/^/   | /'
    status=1
  fi
  return "$rc"
}

if [[ -n $packages ]]; then
  mkdir -p "$root/root/debs"
  cp "$packages"/*.deb "$root/root/debs/"
  cp "$top/tests/install/host.c" "$root/root/debs/"
  play install-packages 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /root/debs/*.deb' &&
    play installed-run 'dorva --version && dorva run /usr/share/doc/dorva/examples/payroll-june.json' &&
    play installed-host 'DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends gcc libc6-dev pkgconf &&
      cc -std=c99 -o /tmp/host /root/debs/host.c $(pkg-config --cflags --libs dorva) && /tmp/host' || true
elif play run-example scripts/run-example.sh && ((!main_only)); then
  play test scripts/test.sh || true
fi

cleanup
if ((status == 0)) && [[ -z $(mounts_under_root) ]]; then
  rm -rf --one-file-system "$root"
  echo "== passed"
else
  echo "== FAILED (the root is kept for a look: $root)"
fi
exit "$status"
