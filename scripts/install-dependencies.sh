#!/usr/bin/env bash
# Installs, on Debian 12, every package that building, running and testing
# Quorvel needs. Skips apt-get when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libsqlite3-dev sqlite3 libicu-dev libssl-dev uuid-dev
  libcairo2-dev libpango1.0-dev libglib2.0-dev libgdk-pixbuf-2.0-dev heif-gdk-pixbuf
  libheif-dev libde265-dev libplist-dev libzip-dev
  fonts-urw-base35 fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji
  nlohmann-json3-dev libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev
  libqpdf-dev qpdf poppler-utils libheif-examples jq clang-format
  # The RSMF tests read the files with Python's email and zipfile packages and
  # validate the manifests against the format's JSON schema.
  python3 python3-jsonschema
  # The checksum and timestamp tests: Perl's shasum beside coreutils'
  # sha256sum, and a time-stamp authority of their own made with openssl.
  perl openssl
  # The sRGB profile built into archival PDFs, and the readers and the PDF/A
  # preflight (pdfbox, on Java) the PDF tests check the transcript with.
  icc-profiles-free mupdf-tools
  libpdfbox2-java default-jre-headless libactivation-java libjaxb-api-java
  # The text layout corpus also replays under valgrind's memory checker.
  valgrind
  # The desktop application (Qt 6 Widgets, PDF viewer, SVG icons; Qt's CMake
  # files need the OpenGL and Vulkan headers) and its interface tests, which
  # run on the offscreen platform plugin.
  qt6-base-dev qt6-pdf-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev libvulkan-dev
  # Checking the desktop entry and the metainfo, making the .deb (dpkg-shlibdeps,
  # file), and screenshots under a virtual display.
  desktop-file-utils appstream dpkg-dev file xvfb xauth
  # The executable test reads window titles off its own X server; the
  # task-bar progress test listens on a session bus of its own.
  libx11-dev dbus-daemon
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# pdf.js, one of the readers the text-layer tests check the transcript with,
# runs on Node. Debian's nodejs and npm come only where no node and npm are
# installed: Debian's npm conflicts with a Node installed from elsewhere.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "Installing: nodejs npm" >&2
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends nodejs npm >&2
fi
# The pinned pdf.js of the lock file, beside the tests that use it.
(cd "$(dirname "$0")/../tests/pdfjs" && npm ci --omit=optional --no-audit --no-fund >&2)
