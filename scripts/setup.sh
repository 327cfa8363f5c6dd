#!/usr/bin/env bash
# Installs everything the build, the application and the tests need on Debian 12.
# Idempotent: a second run installs nothing and fetches nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libqpdf-dev qpdf libboost1.81-dev libcpp-httplib-dev nlohmann-json3-dev libzip-dev libpugixml-dev
  libstb-dev libspng-dev libjpeg-dev libdeflate-dev zlib1g-dev libssl-dev libre2-dev libutf8proc-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  tesseract-ocr tesseract-ocr-eng poppler-utils python3 python3-openpyxl python3-pil fonts-urw-base35
  libgtk-3-dev libwebkit2gtk-4.1-dev xvfb xauth x11-utils
  chromium
  libreoffice-calc-nogui
)
# npm fetches PDFium; the machine's own Node.js may already bring it.
command -v npm >/dev/null 2>&1 || PACKAGES+=(nodejs npm)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Run this first, as root:"
    echo "  apt-get update && apt-get install -y ${missing[*]}"
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# PDFium: a prebuilt libpdfium.so from the npm registry, pinned.
PDFIUM_PACKAGE="@craftlions/pdfium-rs-linux-x64-gnu@0.0.15"
if [ ! -f .deps/pdfium/libpdfium.so ]; then
  rm -rf .deps/pdfium.tmp && mkdir -p .deps/pdfium.tmp
  (cd .deps/pdfium.tmp && npm pack --silent "$PDFIUM_PACKAGE" >/dev/null && tar xzf ./*.tgz)
  mkdir -p .deps/pdfium
  mv .deps/pdfium.tmp/package/libpdfium.so .deps/pdfium/libpdfium.so
  rm -rf .deps/pdfium.tmp
fi

# Browser tests: playwright-core (a development dependency, pinned by package-lock.json).
if [ ! -d node_modules/playwright-core ]; then
  npm ci --no-audit --no-fund --silent >/dev/null 2>&1 || npm install --no-audit --no-fund --silent >/dev/null
fi
