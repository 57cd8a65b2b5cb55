#!/usr/bin/env bash
# Builds the Debian package into a scratch directory, checks its contents and control fields,
# runs lintian and appstream-util's strict check on it, unpacks it (dpkg-deb -x, so this machine's package database is left alone) and starts the
# unpacked program on a private Xvfb display until its window appears. Everything it creates
# lives in the scratch directory and is removed at the end.
#   package_test.sh <CPackConfig.cmake> <scratch-dir> <application id> <window caption>
set -euo pipefail

config="$1"
scratch="$2"
app_id="$3"
caption="$4"

xvfb_pid=""
gauss_pid=""
cleanup() {
  local status=$?
  for pid in $gauss_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$scratch"
  exit "$status"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch"
cpack -G DEB --config "$config" -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack did not build the package"; }
debs=("$scratch"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $scratch"
deb="${debs[0]}"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# Control fields: the dependencies come from dpkg-shlibdeps, not from a hand-written list, so
# the Qt Widgets library the program links must be among them.
info="$(dpkg-deb -I "$deb")"
echo "$info" | grep -E '^ (Package|Version|Depends|Maintainer|Installed-Size):'
depends="$(dpkg-deb -f "$deb" Depends)"
depends_names="$(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}')"
# Qt's German texts of its own controls are not a library, so they are named by hand.
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6 qt6-translations-l10n; do
  grep -qxF "$lib" <<<"$depends_names" || fail "Depends lacks $lib: $depends"
done
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer field"
# Both languages in the extended description.
description="$(dpkg-deb -f "$deb" Description)"
grep -q 'Gaussian elimination' <<<"$description" || fail "no English description"
grep -q 'Gleichungssystem' <<<"$description" || fail "no German description"

# Contents: exactly the program, its desktop integration and its licence; anything else (a test
# or benchmark program, the icon renderer, a stray build file) is a fault.
expected=(
  ./usr/bin/gauss
  "./usr/share/applications/$app_id.desktop"
  "./usr/share/metainfo/$app_id.metainfo.xml"
  "./usr/share/icons/hicolor/scalable/apps/$app_id.svg"
  ./usr/share/doc/gauss/copyright
  ./usr/share/doc/gauss/changelog.gz
  ./usr/share/man/man1/gauss.1.gz
  ./usr/share/lintian/overrides/gauss
)
for size in 16 22 32 48 64 128; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
files="$(dpkg-deb -c "$deb" | awk '{print $NF}' | grep -v '/$' | sort)"
wanted="$(printf '%s\n' "${expected[@]}" | sort)"
if [ "$files" != "$wanted" ]; then
  diff <(echo "$wanted") <(echo "$files") >&2 || true
  fail "the package's files are not the expected ones (< missing, > extra)"
fi

# As Debian checks a package: lintian with every tag down to the informational ones; any tag
# it prints is a fault.
lintian_out="$(lintian --display-info --pedantic --allow-root "$deb" 2>&1)" || true
if [ -n "$lintian_out" ]; then
  echo "$lintian_out" >&2
  fail "lintian reports tags"
fi
echo "lintian: no tags"

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
# The unpacked tree as the desktop's software centre would read it: metadata, entry and icon.
appstreamcli validate-tree --no-net --strict "$root" || fail "appstreamcli validate-tree"
# appstream-util's strict mode, offline. It asks for a homepage in every case; the program has
# none, and naming an address that does not exist would be worse, so that one demand alone is
# let pass.
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
strict="$(appstream-util validate-strict --nonet "$metainfo" 2>&1)" || true
problems="$(grep '•' <<<"$strict" | grep -vF '<url> is not present' || true)"
if [ -n "$problems" ]; then
  echo "$strict" >&2
  fail "appstream-util validate-strict"
fi
echo "appstream-util validate-strict: clean but for the homepage the program does not have"
desktop="$root/usr/share/applications/$app_id.desktop"
wm_class="$(sed -n 's/^StartupWMClass=//p' "$desktop")"
# A launcher hides the entry when TryExec names no program on the path, and a field code there
# is taken as part of the name; Exec hands the opened file on.
try_exec="$(sed -n 's/^TryExec=//p' "$desktop")"
[ "$try_exec" = "gauss" ] || fail "TryExec=$try_exec is not the bare program name"
grep -qx 'Exec=gauss %f' "$desktop" || fail "Exec does not take a file"

# A display of our own: Xvfb picks a free number and writes it to descriptor 3. It does not reset
# when its last client leaves, which would drop a client connecting in that moment.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/display" \
  >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
# Up to a minute, which only a server that hangs reaches; the number counts once its line ends.
for _ in $(seq 600); do
  if [ "$(tail -c 1 "$scratch/display" | od -An -c | tr -d ' ')" = '\n' ]; then
    display="$(head -n 1 "$scratch/display")"
    break
  fi
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$scratch/xvfb.log" >&2; fail "Xvfb did not start"; }
  sleep 0.1
done
[ -n "$display" ] || fail "Xvfb reported no display"
export DISPLAY=":$display"
export LC_ALL=C.UTF-8

env -u QT_QPA_PLATFORM "$root/usr/bin/gauss" >"$scratch/gauss.log" 2>&1 &
gauss_pid=$!
window=""
for _ in $(seq 600); do
  window="$(xwininfo -root -tree 2>/dev/null | grep -F "\"$caption\"" | awk '{print $1}' | head -n 1)" || true
  [ -n "$window" ] && break
  kill -0 "$gauss_pid" 2>/dev/null || { cat "$scratch/gauss.log" >&2; fail "gauss ended early"; }
  sleep 0.1
done
[ -n "$window" ] || { cat "$scratch/gauss.log" >&2; fail "no window \"$caption\" appeared"; }
echo "window $window: \"$caption\""

# The desktop matches the running window to the installed entry by its class, and shows the
# icon the program built in.
class="$(xprop -id "$window" WM_CLASS)"
echo "$class"
[[ "$class" == *", \"$wm_class\"" ]] || fail "WM_CLASS is not StartupWMClass=$wm_class"
icons="$(xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' || true)"
for size in 16 22 32 48 64 128; do
  grep -qxF "Icon ($size x $size)" <<<"$icons" || fail "the window's icon lacks $size px"
done
echo "window icon: $(tr '\n' ' ' <<<"$icons")"
echo "PASS"
