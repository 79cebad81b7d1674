#!/bin/bash
# Makes the Debian package from a built tree and checks it as a user would meet it: the
# files it installs, its dependencies, lintian with no error, and a valid desktop entry.
#   packaging/check_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/zaz_*_*.deb)
echo "package: $(basename "$deb")"

fail=0
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/games/zaz ./usr/share/man/man6/zaz.6.gz ./usr/share/applications/zaz.desktop \
  ./usr/share/icons/hicolor/48x48/apps/zaz.png ./usr/share/icons/hicolor/64x64/apps/zaz.png \
  ./usr/share/icons/hicolor/128x128/apps/zaz.png ./usr/share/doc/zaz/copyright \
  ./usr/share/doc/zaz/changelog.gz ./usr/share/zaz/zaz-screensaver.desktop \
  ./usr/libexec/xscreensaver/zaz ./usr/share/xscreensaver/config/zaz.xml \
  ./usr/share/applications/screensavers/zaz.desktop; do
  grep -qx "$f" <<<"$contents" || { echo "missing from the package: $f"; fail=1; }
done
for size in 48 64 128; do
  dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/icons/hicolor/${size}x${size}/apps/zaz.png" |
    file - | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" ||
    { echo "the ${size}px icon is not a $size x $size RGBA PNG"; fail=1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libx11-6 libxss1 libxext6 libx11-xcb1 libxcb-shm0 libxfixes3 libwayland-client0 libfreetype6 \
  libfontconfig1; do
  grep -q "$lib" <<<"$depends" || { echo "Depends lacks $lib: $depends"; fail=1; }
done
[ "$(dpkg-deb -f "$deb" Recommends)" = fonts-liberation ] || { echo "no Recommends: fonts-liberation"; fail=1; }
[ "$(dpkg-deb -f "$deb" Section)" = games ] || { echo "not in section games"; fail=1; }

desktop-file-validate "$here/zaz.desktop" || { echo "the desktop entry does not validate"; fail=1; }
desktop-file-validate "$here/zaz-screensaver.desktop" ||
  { echo "the screen saver's autostart entry does not validate"; fail=1; }
# Nothing in the package starts it: the autostart entry waits for a person to copy it.
if grep -q '^\./etc/xdg/autostart/' <<<"$contents"; then
  echo "the package starts zaz by itself (/etc/xdg/autostart)"; fail=1
fi
grep -qx 'Exec=zaz --idle 5m' "$here/zaz-screensaver.desktop" ||
  { echo "the autostart entry does not start the watcher"; fail=1; }

# Where xscreensaver runs its programs, zaz is the one in games; its settings file names it
# with the daemon's option; MATE's entry is a saver, for MATE only.
link=$(dpkg-deb -c "$deb" | awk '$6 == "./usr/libexec/xscreensaver/zaz" {print $1, $8}')
[ "$link" = "lrwxrwxrwx ../../games/zaz" ] ||
  { echo "/usr/libexec/xscreensaver/zaz is not a link to /usr/games/zaz: $link"; fail=1; }
xml=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/xscreensaver/config/zaz.xml)
xmllint --noout - <<<"$xml" || { echo "zaz.xml is not well-formed"; fail=1; }
for want in '<screensaver name="zaz" _label="zaz">' '<command arg="--root"/>' '<_description>'; do
  grep -qF "$want" <<<"$xml" || { echo "zaz.xml lacks $want"; fail=1; }
done
saver="$here/screensavers/zaz.desktop"
desktop-file-validate "$saver" || { echo "MATE's saver entry does not validate"; fail=1; }
for want in 'Exec=zaz --root' 'TryExec=zaz' 'Categories=Screensaver;' 'OnlyShowIn=MATE;'; do
  grep -qx "$want" "$saver" || { echo "MATE's saver entry lacks $want"; fail=1; }
done

# Errors fail; warnings are listed (what is known and left is in packaging/lintian-notes).
report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)
[ -z "$report" ] || echo "$report"
if grep -q '^E:' <<<"$report"; then
  echo "lintian reports errors"
  fail=1
fi
exit $fail
