#!/usr/bin/env bash
# The Debian package as a user gets it: make it with CPack from this build, check it with lintian
# (no errors allowed), install it with apt, then run what it installed, from /usr: both programs'
# versions, a seeded korvane-batch run whose log and pictures equal this build's, the man pages
# (every option of --help in them), the docs with every file they link to, the desktop entry, and the window on a virtual X display until
# it shows its map, with the package's icon. The package is purged at the end, also after a failure.
# Skipped (exit code 77) where this cannot run: not root, no apt, a korvane package installed
# already (the test would replace it), or, for the window part only, no Xvfb.
#   deb_install.sh BUILD_DIR KORVANE_BATCH   (KORVANE_BATCH: the build tree's program)
set -euo pipefail
build="$(cd "$1" && pwd)"
batch="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "not root: apt-get cannot install the package"
for tool in apt-get dpkg-deb cpack lintian readelf desktop-file-validate; do
  command -v "$tool" >/dev/null || skip "no $tool"
done
if dpkg-query -W -f='${Status}' korvane 2>/dev/null | grep -q 'ok installed'; then
  skip "a korvane package is installed already; the test would replace and purge it"
fi

work="$(mktemp -d)"
chmod 755 "$work" # apt reads the package as its own user
installed=
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  if [ -n "$installed" ]; then
    apt-get purge -y -qq -o DPkg::Lock::Timeout=120 korvane >"$work/purge.log" 2>&1 \
      || { echo "could not purge korvane:"; cat "$work/purge.log"; }
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack"; }
deb="$(echo "$work"/korvane_*.deb)"
[ -f "$deb" ] || fail "cpack made no korvane_*.deb"
version="$(dpkg-deb -f "$deb" Version)"
echo "package: $(basename "$deb")"

lintian_ok=yes
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || lintian_ok=
grep -v '^running with root privileges' "$work/lintian.log" || true
[ -n "$lintian_ok" ] || fail "lintian reports errors"

installed=yes
(cd "$work" && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
  -o DPkg::Lock::Timeout=120 "./$(basename "$deb")") >"$work/install.log" 2>&1 \
  || { cat "$work/install.log"; fail "apt-get install"; }
cd /

for program in /usr/bin/korvane /usr/bin/korvane-batch; do
  paths="$(readelf -d "$program" | grep -E '\((RPATH|RUNPATH)\)' || true)"
  [ -z "$paths" ] || fail "$program has a library search path: $paths"
  readelf -p .dynstr -p .rodata -p .data -p .comment "$program" 2>/dev/null | grep -qF "$build" \
    && fail "$program holds a path of the build tree ($build)"
  # The program and its version, then the build: "arithmetic x87, g++ 12.2.0, x86_64 Linux".
  [ "$("$program" --version | sed -n 1p)" = "$(basename "$program") $version" ] \
    || fail "$program --version: \"$("$program" --version)\", not \"$(basename "$program") $version\" first"
  "$program" --version | sed -n 2p | grep -qE '^arithmetic (x87|software), .+, .+$' \
    || fail "$program --version: \"$("$program" --version)\" has no build line"
done

run=(--seed 11 --mode "move change" --search 6 --rounds 50)
/usr/bin/korvane-batch "${run[@]}" --map-png "$work/installed-map.png" \
  --chart-png "$work/installed-chart.png" >"$work/installed.log" 2>/dev/null
"$batch" "${run[@]}" --map-png "$work/built-map.png" --chart-png "$work/built-chart.png" \
  >"$work/built.log" 2>/dev/null
cmp "$work/installed.log" "$work/built.log" || fail "the installed program's log differs"
[ -s "$work/installed.log" ] || fail "the installed program printed no log"
for picture in map chart; do
  cmp "$work/installed-$picture.png" "$work/built-$picture.png" \
    || fail "the installed program's $picture picture differs"
done

# Every option of --help is in the man page (help2man writes a hyphen as \-).
for program in korvane korvane-batch; do
  page=/usr/share/man/man1/$program.1.gz
  [ -f "$page" ] || fail "no $page"
  zcat "$page" | sed 's/\\-/-/g' >"$work/$program.man"
  for option in $("/usr/bin/$program" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    grep -qF -- "$option" "$work/$program.man" || fail "$page lacks $option"
  done
done

desktop-file-validate /usr/share/applications/korvane.desktop || fail "the desktop entry"
icons=/usr/share/icons/hicolor
for picture in $icons/scalable/apps/korvane.svg $icons/{16,32,48,64,128,256}x*/apps/korvane.png; do
  [ -f "$picture" ] || fail "no $picture"
done
# The docs as in the tree: every page, and every file a page links to or shows, is installed
# (a link's #part and web addresses aside).
doc=/usr/share/doc/korvane
for page in README.md CHANGELOG.md CITATION.cff $(cd "$source_dir" && ls docs/*.md); do
  [ -f "$doc/$page" ] || fail "no $doc/$page"
done
for page in "$doc"/README.md "$doc"/docs/*.md; do
  for target in $(grep -oE '\]\([^)#]+' "$page" | cut -c3- | grep -vE '^[a-z]+:' | sort -u); do
    [ -e "$(dirname "$page")/$target" ] || fail "$page links to $target, which is not installed"
  done
done
echo "installed programs, man pages and desktop entry passed"

for tool in Xvfb xdotool import xprop; do
  command -v "$tool" >/dev/null || skip "no $tool for the window part (the rest passed)"
done
Xvfb -displayfd 3 -screen 0 1024x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$(cat "$work/display")"
unset QT_QPA_PLATFORM
/usr/bin/korvane >"$work/app.log" 2>&1 &
app=$!
window="$(timeout 30 xdotool search --sync --name '^Korvane$' | head -n1)" || true
[ -n "$window" ] || { cat "$work/app.log"; fail "the installed window did not open"; }

# The map (440 x 440 at (30, 46)) is shown when its 2500 agents are: 6 x 6 pixels each in a kind's
# colour, every other pixel black.
shown=
for _ in $(seq 60); do
  import -window "$window" "$work/window.png"
  convert "$work/window.png" -crop 440x440+30+46 +repage -format %c histogram:info:- \
    >"$work/colours"
  if awk '/#000000/ { black = $1 } /#0000FF|#A6CAF0|#00FFFF|#FFFF00/ { agents += $1 }
          END { exit !(black + 0 == 103600 && agents + 0 == 90000) }' FS=: "$work/colours"; then
    shown=yes
    break
  fi
  sleep 0.5
done
[ -n "$shown" ] || { cat "$work/colours"; fail "the installed window shows no map"; }

# The window's icon is the package's: its first picture, pixel for pixel.
xprop -id "$window" -notype 32c _NET_WM_ICON | tr -d ' ' | cut -d= -f2 | tr , '\n' >"$work/icon"
size="$(head -n1 "$work/icon")"
[ -n "$size" ] && [ "$size" -gt 0 ] 2>/dev/null || fail "the window has no icon"
convert "$icons/${size}x${size}/apps/korvane.png" -depth 8 RGBA:- | od -An -v -tu1 \
  | tr -s ' ' '\n' | grep . | paste -d' ' - - - - \
  | awk '{ printf "%.0f\n", $4 * 16777216 + $1 * 65536 + $2 * 256 + $3 }' >"$work/theme-icon"
sed -n "3,$((2 + size * size))p" "$work/icon" | cmp - "$work/theme-icon" \
  || fail "the window's ${size}x${size} icon is not the package's"
echo "installed window passed"
