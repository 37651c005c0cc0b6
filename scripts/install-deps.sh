#!/usr/bin/env bash
# Installs, when missing, every Debian package the build, the programs and the
# tests need. Safe to run again: it installs only what is not there yet.
#
#   scripts/install-deps.sh           (make run, make test, make build: apt,
#                                      through sudo when not run as root)
#   scripts/install-deps.sh --check   (make install: names the missing Debian
#                                      packages and fails, never asks for root)
#
# Both install the page's npm packages into web/node_modules when the lock
# file changed: that needs no root.
set -euo pipefail

check_only=false
case "${1:-}" in
  "") ;;
  --check) check_only=true ;;
  *) echo "uso: scripts/install-deps.sh [--check]" >&2; exit 2 ;;
esac

packages=(
  build-essential cmake pkg-config make
  libsqlite3-dev libssl-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  nlohmann-json3-dev rapidjson-dev
  libcpp-httplib-dev
  libbrotli-dev
  chromium
  libcurl4-openssl-dev libsodium-dev libarchive-dev minisign openssl
  libicu-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libx11-dev xvfb xauth xdotool imagemagick x11-utils
  libpng-dev desktop-file-utils librsvg2-bin
  fonts-dejavu-core fonts-droid-fallback fonts-noto-color-emoji
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ] && $check_only; then
  echo "Faltan paquetes de Debian para compilar Vestrano: ${missing[*]}" >&2
  echo "Instálalos antes (hace falta ser root), por ejemplo con «make deps» o con" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  echo "y vuelve a ejecutar make install, que no instala paquetes del sistema." >&2
  exit 1
fi

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  echo "install-deps: installing ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page's packages, pinned by web/package-lock.json. `npm ci` starts from
# scratch, so it runs only when the lock file changed since the last install.
web_dir="$(cd "$(dirname "$0")/.." && pwd)/web"
if [ -f "$web_dir/package-lock.json" ]; then
  stamp="$web_dir/node_modules/.vestrano-lock.sha256"
  wanted="$(sha256sum "$web_dir/package-lock.json" | cut -d' ' -f1)"
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
    echo "install-deps: npm ci in web/"
    (cd "$web_dir" && npm ci --no-audit --no-fund)
    echo "$wanted" > "$stamp"
  fi
fi
