#!/usr/bin/env bash
# Installs the Debian packages the project needs, and only those that are missing.
# Unattended: runs apt-get as root (or through sudo), `apt-get update` once per call at most.
set -euo pipefail

# breeze-icon-theme draws the ribbon's and the tool bars' icons, through the SVG icon engine of
# libqt6svg6 (the program falls back to its own lettered tiles without them).
# The report exports: libxlsxwriter (Excel workbooks) and libtiff (multi-page TIFF); xdg-utils
# hands an exported file to the mail program; qt6-image-formats-plugins, unrtf and pgdbf read the
# exported TIFF, RTF and DBF files back in the tests. The report objects: libzint-dev (barcodes)
# and qt6-charts-dev (charts), whose CMake package needs libqt6opengl6-dev's.
# libreoffice-writer-nogui draws the exported text document (.odt) headless, as a user opens it.
# firebird3.0-server brings the server program that the multi-workstation tests start privately
# (scripts/fbserver.sh); the distribution's service it also sets up is never used by them.
PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools
    firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server
    libsodium-dev libzip-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    qt6-translations-l10n poppler-utils fonts-dejavu-core clang-format
    # The sanitizer and fuzz runs of scripts/test.d: clang, its sanitizer and libFuzzer runtime,
    # and llvm-symbolizer for readable stack traces.
    clang libclang-rt-14-dev llvm
    breeze-icon-theme libqt6svg6
    libxlsxwriter-dev libtiff-dev xdg-utils qt6-image-formats-plugins unrtf pgdbf
    libzint-dev qt6-charts-dev libqt6opengl6-dev
    libreoffice-writer-nogui
    # test.sh runs the tests of files with numbers again under the Russian locale the centres
    # run; locale-gen (below) makes ru_RU.UTF-8 where it is missing.
    locales
)
# Packages needed only to look at the program without a display: a virtual display, a window
# manager (window frames and placement as on a desk) and a tool to click and type.
if [ "${1:-}" = "--with-x" ]; then
    PACKAGES+=(xvfb xauth openbox xdotool)
fi

missing=()
for p in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$p")
done
has_russian_locale() { locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; }
[ ${#missing[@]} -eq 0 ] && has_russian_locale && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    needed=("${missing[@]}")
    has_russian_locale || needed+=(ru_RU.UTF-8)
    command -v sudo >/dev/null || { echo "Root or sudo is needed to install: ${needed[*]}" >&2; exit 1; }
    SUDO="sudo"
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $SUDO apt-get update
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
if ! has_russian_locale; then
    echo "Generating the locale ru_RU.UTF-8"
    if grep -q '^# *ru_RU.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        $SUDO sed -i 's/^# *ru_RU.UTF-8 UTF-8/ru_RU.UTF-8 UTF-8/' /etc/locale.gen
    elif ! grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        echo 'ru_RU.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
    $SUDO locale-gen
fi
