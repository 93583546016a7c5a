#!/usr/bin/env bash
# Installs what the build, the application and the tests need on a Debian 12 machine.
# Idempotent: only missing Debian packages are installed, and npm packages come from the
# committed lock file.
#   --check  installs nothing: says in one line what is missing and fails (`make build` runs it,
#            so a fresh clone stops at once instead of deep inside the build)
set -euo pipefail
cd "$(dirname "$0")/.."
check_only=false
[ "${1:-}" = "--check" ] && check_only=true

debian_packages=(
  # build
  build-essential cmake pkg-config ninja-build
  libsqlite3-dev nlohmann-json3-dev libboost1.81-dev libbrotli-dev libnotify-dev libxxhash-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libglib2.0-bin
  # a printed page's fonts: the installed faces, cut down to its characters
  libharfbuzz-dev libfontconfig-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  # the window's glyphs (the invoice list's print and WhatsApp buttons are emoji)
  fonts-noto-color-emoji
  clang-14 libclang-rt-14-dev
  # the C++ sources' formatting and clang-tidy's checks, run by make test
  clang-format clang-tidy-14
  # front end and browser tests
  webkit2gtk-driver chromium xdotool
  # checks of printed and generated PDF files
  poppler-utils qpdf
  # displays, buses and peers the tests start themselves
  xvfb xauth dbus dbus-x11 python3 python3-dbusmock python3-gi
  # the display's own pixels, read by the print test through GDK
  gir1.2-gtk-3.0
  # the window tests read dialogs through the accessibility bus and send close requests over X11
  at-spi2-core gir1.2-atspi-2.0 python3-xlib
  # benchmarks
  wrk nginx-light sqlite3 curl
)

# One query for the whole list: the installed ones come back as "name install ok installed".
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${debian_packages[@]}" 2>/dev/null |
  awk '/ install ok installed$/ {print $1}' || true)
missing=()
for pkg in "${debian_packages[@]}"; do
  grep -qxF "$pkg" <<<"$installed" || missing+=("$pkg")
done
# Node.js may come from another source than Debian's own package; npm is all we need of it.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
# npm packages are reinstalled only when the lock file changed since the last install.
stamp=web/node_modules/.install-stamp
npm_current=true
[ -f "$stamp" ] && cmp -s web/package-lock.json "$stamp" || npm_current=false

if $check_only; then
  $npm_current || missing+=("the npm packages of web/package-lock.json")
  ((${#missing[@]})) || exit 0
  echo "Missing: ${missing[*]}. Run \`make deps\` first." >&2
  exit 1
fi

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! $npm_current; then
  echo "install-deps: npm ci"
  (cd web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  cp web/package-lock.json "$stamp"
fi
