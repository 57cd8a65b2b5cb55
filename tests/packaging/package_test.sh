#!/usr/bin/env bash
# The Debian package as Debian builds and checks it, from a clean clone of the committed tree:
#   - dpkg-buildpackage -us -uc builds the source and the binary package (its build
#     dependencies checked by dpkg-checkbuilddeps), and nothing of it lands in the source tree;
#   - lintian --pedantic on the .changes (source and binary) prints no tag but the overridden;
#   - the package holds exactly the expected files, its Depends come from dpkg-shlibdeps plus
#     qt6-translations-l10n; the manual page has no groff warning; the AppStream metadata is
#     pedantically clean and its releases are those of debian/changelog;
#   - installed with apt-get (as root, or through sudo without a password) the program answers
#     --version with the changelog's version and shows its window on a private Xvfb display
#     with the desktop entry's class and its icons; purged, nothing of it is left.
# Everything else it creates lives in the scratch directory and is removed at the end.
#   package_test.sh <source tree> <scratch-dir> <application id> <window caption>
set -euo pipefail

source_tree="$1"
scratch="$2"
app_id="$3"
caption="$4"

xvfb_pid=""
gauss_pid=""
installed=""
as_root=()
cleanup() {
  local status=$?
  for pid in $gauss_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "$installed" ]; then
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq \
      -o DPkg::Lock::Timeout=600 gauss >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
  exit "$status"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null && sudo -n true 2>/dev/null ||
    fail "installing the package needs root or sudo without a password"
  as_root=(sudo -n)
fi

rm -rf "$scratch"
mkdir -p "$scratch"
# The committed tree only: what a clone of the repository holds.
git init -q "$scratch/gauss"
git -C "$scratch/gauss" fetch -q "$source_tree" HEAD
git -C "$scratch/gauss" checkout -q FETCH_HEAD
jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
(cd "$scratch/gauss" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc) \
  >"$scratch/build.log" 2>&1 ||
  { tail -n 60 "$scratch/build.log" >&2; fail "dpkg-buildpackage did not build the package"; }
# What a build in the checkout itself would leave there.
for litter in "$source_tree"/obj-* "$source_tree"/debian/{files,gauss,.debhelper,debhelper-build-stamp}; do
  [ ! -e "$litter" ] || fail "the build left $litter in the source tree"
done
version="$(dpkg-parsechangelog -l "$scratch/gauss/debian/changelog" -S Version)"
arch="$(dpkg --print-architecture)"
changes="$scratch/gauss_${version}_${arch}.changes"
deb="$scratch/gauss_${version}_${arch}.deb"
for f in "$changes" "$deb" "$scratch/gauss_${version}.dsc" "$scratch/gauss_${version}.tar.xz"; do
  [ -f "$f" ] || fail "dpkg-buildpackage made no $(basename "$f")"
done
echo "built: $(cd "$scratch" && ls -- *.changes *.dsc *.tar.xz *.deb | tr '\n' ' ')"

# As Debian checks an upload: every tag down to the informational ones is a fault, but those
# the package overrides with its reason.
lintian_out="$(lintian --pedantic --display-info --allow-root "$changes" 2>&1)" || true
if [ -n "$lintian_out" ]; then
  echo "$lintian_out" >&2
  fail "lintian reports tags"
fi
echo "lintian --pedantic: no tags"

# Control fields: the libraries come from dpkg-shlibdeps, Qt's German texts by name.
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
depends_names="$(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}')"
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6 qt6-translations-l10n; do
  grep -qxF "$lib" <<<"$depends_names" || fail "Depends lacks $lib: $depends"
done

# Contents: exactly the program, its desktop integration, its manual page and Debian's
# documents; anything else (a test or benchmark program, the icon renderer) is a fault.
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

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
warnings="$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$root/usr/share/man/man1/gauss.1.gz" \
  2>&1 >/dev/null)"
[ -z "$warnings" ] || { echo "$warnings" >&2; fail "the manual page has groff warnings"; }
grep -q "^\.TH GAUSS 1 .* \"gauss $version\"" <(zcat "$root/usr/share/man/man1/gauss.1.gz") ||
  fail "the manual page is not of version $version"

# The unpacked tree as a software centre reads it: metadata, entry and icon.
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
# The exit status counts no pedantic hint, so any line it prints of an issue is a fault.
for check in "validate $metainfo" "validate-tree $root"; do
  # shellcheck disable=SC2086  # the check's word and its path
  report="$(appstreamcli $check --pedantic --no-net 2>&1)" || true
  if grep -q '^[EWIP]: ' <<<"$report"; then
    echo "$report" >&2
    fail "appstreamcli ${check%% *} --pedantic"
  fi
done
echo "appstreamcli validate and validate-tree --pedantic: clean"
# appstream-util's strict mode asks for a homepage and an update contact in every case; the
# program has neither, and naming an address that does not exist would be worse, so those two
# demands alone are let pass.
strict="$(appstream-util validate-strict --nonet "$metainfo" 2>&1)" || true
problems="$(grep '•' <<<"$strict" | grep -vF -e '<url> is not present' \
  -e '<update_contact> is not present' || true)"
[ -z "$problems" ] || { echo "$strict" >&2; fail "appstream-util validate-strict"; }
# One release in the metadata for each entry of the changelog, the same versions and days.
releases="$(python3 -c '
import sys, xml.etree.ElementTree as tree
for r in tree.parse(sys.argv[1]).getroot().iter("release"):
    print(r.get("version"), r.get("date"))' "$metainfo")"
entries="$(dpkg-parsechangelog -l "$scratch/gauss/debian/changelog" --all --format rfc822 |
  awk '/^Version:/ { v = $2 } /^Date:/ { sub(/^Date: /, ""); print v, $0 }' |
  while read -r v date; do echo "$v $(date -u -d "$date" +%F)"; done)"
[ "$releases" = "$entries" ] ||
  fail "metainfo releases [$releases] are not the changelog's [$entries]"
echo "releases: $releases"

desktop="$root/usr/share/applications/$app_id.desktop"
wm_class="$(sed -n 's/^StartupWMClass=//p' "$desktop")"
# A launcher hides the entry when TryExec names no program on the path, and a field code there
# is taken as part of the name; Exec hands the opened file on.
[ "$(sed -n 's/^TryExec=//p' "$desktop")" = gauss ] || fail "TryExec is not the bare program name"
grep -qx 'Exec=gauss %f' "$desktop" || fail "Exec does not take a file"

# Installed as a user installs it, its dependencies resolved by apt.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
  -o DPkg::Lock::Timeout=600 "$deb" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "apt-get install"; }
installed=yes
package_files="$(dpkg-query -L gauss)"
[ "$(/usr/bin/gauss --version | head -n 1)" = "gauss $version" ] ||
  fail "the installed gauss --version is not gauss $version"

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

env -u QT_QPA_PLATFORM /usr/bin/gauss >"$scratch/gauss.log" 2>&1 &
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
[[ "$class" == *", \"$wm_class\"" ]] || fail "WM_CLASS $class is not StartupWMClass=$wm_class"
icons="$(xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' || true)"
for size in 16 22 32 48 64 128; do
  grep -qxF "Icon ($size x $size)" <<<"$icons" || fail "the window's icon lacks $size px"
done
kill "$gauss_pid"
wait "$gauss_pid" || true
gauss_pid=""

# Purged, the package leaves nothing: no file of its own, no entry in dpkg's database.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq \
  -o DPkg::Lock::Timeout=600 gauss >"$scratch/purge.log" 2>&1 ||
  { cat "$scratch/purge.log" >&2; fail "apt-get purge"; }
installed=""
left=""
while read -r path; do
  # Directories such as /usr/share/man/man1 belong to other packages too.
  if [ -e "$path" ] && [ ! -d "$path" ]; then
    left+="$path "
  fi
done <<<"$package_files"
[ -z "$left" ] || fail "purged, the package left $left"
[ ! -e /usr/share/doc/gauss ] || fail "purged, /usr/share/doc/gauss is left"
if dpkg-query -W -f='${db:Status-Abbrev}' gauss 2>/dev/null | grep -q .; then
  fail "purged, dpkg still knows gauss: $(dpkg-query -W -f='${db:Status-Abbrev}' gauss)"
fi
echo "installed and purged: nothing left"
echo "PASS"
