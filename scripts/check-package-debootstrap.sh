#!/usr/bin/env bash
# By hand, as root: does the Debian package run on a clean Debian 12 that has nothing but what the
# package's dependencies bring? Builds the package from the release build, makes a minimal bookworm
# root with debootstrap (from the mirror this machine's apt uses), installs the package there with
# apt, and runs inside it korvane-batch --version and a seeded run whose log and pictures must
# equal the release build's (the pictures show missing fonts), then the window: the installed
# korvane runs in the root on an Xvfb display of this machine, watched from here until it shows
# its map, so that nothing the watching needs is installed in the root.
#   check-package-debootstrap.sh [ROOT]   (ROOT: an empty or missing folder to keep the root in;
#                                           by default a temporary one, removed at the end)
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "run as root: debootstrap and chroot need it"; exit 1; }
started=$SECONDS
say() { printf '[%4ds] %s\n' $((SECONDS - started)) "$*"; }
fail() { say "FAILED: $*"; exit 1; }

bash scripts/build.sh release >/dev/null
work="$(mktemp -d)"
root="${1:-}"
keep=
if [ -n "$root" ]; then
  keep=yes
  mkdir -p "$root"
  [ -z "$(ls -A "$root")" ] || fail "$root is not empty"
  root="$(cd "$root" && pwd)"
else
  root="$(mktemp -d -p /var/tmp korvane-bookworm.XXXXXX)"
fi
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  for point in dev/shm dev/pts proc sys; do
    mountpoint -q "$root/$point" && umount "$root/$point"
  done
  if [ -z "$keep" ]; then
    if findmnt -rn -o TARGET | grep -qF "$root/"; then
      echo "still mounted under $root: not removed"
    else
      rm -rf "$root"
    fi
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cpack -G DEB -B "$work" --config build/release/CPackConfig.cmake >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack"; }
deb="$(echo "$work"/korvane_*.deb)"
say "package: $(basename "$deb")"

# The first bookworm mirror among apt's sources (one-line or deb822 format), else Debian's own.
mirror="$(
  {
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
      | awk '$1 == "deb" { for (i = 2; i <= NF; ++i) if ($i ~ /^https?:/ && $(i + 1) == "bookworm") print $i }'
    cat /etc/apt/sources.list.d/*.sources 2>/dev/null \
      | awk 'BEGIN { RS = "" } /Suites:[^\n]*bookworm( |\n|$)/ && /Types:[^\n]*deb( |\n|$)/ {
               if (match($0, /URIs: *[^ \n]+/)) { split(substr($0, RSTART, RLENGTH), u, / +/); print u[2] } }'
  } | head -n1
)"
mirror="${mirror:-http://deb.debian.org/debian}"
say "debootstrap bookworm from $mirror into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 \
  || { tail -n 30 "$work/debootstrap.log"; fail "debootstrap"; }
say "clean root made"

cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mkdir -p "$root/dev/pts" "$root/dev/shm"
mount -t devpts devpts "$root/dev/pts"
mount -t tmpfs tmpfs "$root/dev/shm"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

cp "$deb" "$root/tmp/"
in_root apt-get update -qq >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get update"; }
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "/tmp/$(basename "$deb")" \
  >"$work/apt.log" 2>&1 || { tail -n 30 "$work/apt.log"; fail "apt-get install of the package"; }
say "installed with $(in_root dpkg-query -W -f='${Status}\n' | grep -c 'ok installed') packages in the root"

version="$(dpkg-deb -f "$deb" Version)"
[ "$(in_root korvane-batch --version)" = "korvane-batch $version" ] || fail "korvane-batch --version"
[ "$(in_root korvane --version)" = "korvane $version" ] || fail "korvane --version"
say "$(in_root korvane-batch --version), $(in_root korvane --version)"

run=(--seed 11 --mode "move change" --search 6 --rounds 50)
in_root korvane-batch "${run[@]}" --map-png /tmp/map.png --chart-png /tmp/chart.png \
  >"$work/root.log" 2>"$work/root.err" || { cat "$work/root.err"; fail "seeded run in the root"; }
build/release/batch/korvane-batch "${run[@]}" --map-png "$work/map.png" --chart-png "$work/chart.png" \
  >"$work/build.log" 2>/dev/null
cmp "$work/root.log" "$work/build.log" || fail "the seeded run's log differs from the release build's"
for picture in map chart; do
  cmp "$root/tmp/$picture.png" "$work/$picture.png" || fail "the seeded run's $picture picture differs"
done
say "seeded run: log ($(wc -l <"$work/root.log") lines) and pictures equal the release build's"

# The window: Xvfb here, the program in the root (the X socket is abstract, so the root reaches it).
Xvfb -displayfd 3 -screen 0 1024x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
unset QT_QPA_PLATFORM
chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 DISPLAY="$DISPLAY" korvane \
  >"$work/app.log" 2>&1 &
app=$!
window="$(timeout 30 xdotool search --sync --name '^Korvane$' | head -n1)" || true
[ -n "$window" ] || { cat "$work/app.log"; fail "the window did not open"; }
shown=
for _ in $(seq 60); do
  import -window "$window" "$work/window.png"
  if convert "$work/window.png" -crop 440x440+30+46 +repage -format %c histogram:info:- \
    | awk '/#000000/ { black = $1 } /#0000FF|#A6CAF0|#00FFFF|#FFFF00/ { agents += $1 }
           END { exit !(black + 0 == 103600 && agents + 0 == 90000) }' FS=:; then
    shown=yes
    break
  fi
  sleep 0.5
done
[ -n "$shown" ] || { cat "$work/app.log"; fail "the window shows no map"; }
if [ -n "$keep" ]; then cp "$work/window.png" "$root/tmp/window.png"; fi
say "the window from the root shows its map"
say "PASSED in $((SECONDS - started)) s"
