#!/bin/bash
# Installs, with apt-get, whatever of the Debian 12 packages that zaz's build, tests and
# run script need is not on this machine yet. Does nothing when all are there.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  libx11-dev libxext-dev libxtst-dev libxfixes-dev libxcomposite-dev libx11-xcb-dev libxcb-shm0-dev
  # the screen saver's idle source on X11 (MIT-SCREEN-SAVER)
  libxss-dev
  libfreetype-dev libfontconfig-dev fonts-liberation
  libpng-dev libgif-dev
  libgtest-dev libbenchmark-dev
  # the source format check
  clang-format
  # the Debian package and its check
  dpkg-dev file lintian desktop-file-utils libxml2-utils
  # zaz.exe: the Windows cross build, GoogleTest's sources for its tests, and Wine to run them;
  # the installer's maker (CPack's NSIS generator drives makensis)
  g++-mingw-w64-x86-64 googletest wine wine64 nsis
  # the X server the desktop tests and the headless run start, and the screenshot
  xvfb x11-apps imagemagick xdotool hsetroot
  # the compositors and the clients the overlay tests run under
  picom xcompmgr xterm
  # GNOME's and KDE's window managers on X, on a session bus of the tests' own
  mutter kwin-x11 dbus-daemon dbus-session-bus-common
  # the other X window managers of the end-to-end scenario, each on Xvfb with a session bus
  # of the tests' own: compiz 0.8, Enlightenment 0.25, and XFCE's, Cinnamon's and MATE's,
  # with the settings they need (xfconf; muffin's and marco's GSettings schemas, gsettings;
  # dconf, where marco's compositing is switched)
  compiz-core compiz-plugins enlightenment
  xfwm4 xfconf muffin cinnamon-settings-daemon marco mate-settings-daemon-common libglib2.0-bin
  dconf-service dconf-gsettings-backend
  # the Wayland backend, and the headless compositor and screen grabber of its tests
  libwayland-dev wayland-protocols sway grim
  # KDE Plasma's compositor run headless, its fake-input protocol for the tests' pointer, and
  # GDBus for its screenshots (its session bus is dbus-daemon, above)
  kwin-wayland plasma-wayland-protocols libglib2.0-dev
  # zaz as a program of xscreensaver's daemon, run as an unprivileged user on an Xvfb
  xscreensaver
  # and of MATE's, headless on a session bus of the test's (dbus-daemon, above) with its
  # settings compiled into a schema folder of the test's (glib-compile-schemas, above)
  mate-screensaver
  # the GNOME tests: a headless GNOME Shell (on mutter, above) with its Xwayland
  gnome-shell xwayland
  # a headless Weston 10 with and without its Xwayland (above), for the end-to-end scenario
  weston
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "zaz needs packages that are not installed; as root, run:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo="sudo"
fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
