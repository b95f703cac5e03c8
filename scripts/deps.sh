#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Lumaskop needs, if missing,
# and the packages named as arguments.
# Runs apt-get as root, or through sudo for a normal user.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev fonts-dejavu-core qt6-translations-l10n
  # PNG files of layers and previews
  libspng-dev
  # the code's format, checked by scripts/check_format.sh: this very version
  clang-format-14
  googletest libgtest-dev libgmock-dev libbenchmark-dev locales
  # the fuzz targets: clang with libFuzzer and the sanitizer runtimes, and llvm-symbolizer
  # for readable stacks in their findings
  clang-14 libclang-rt-14-dev llvm-14
  # the window's SVG icon; checking the desktop files; building and checking the .deb
  libqt6svg6 desktop-file-utils libxml2-utils shared-mime-info dpkg-dev file groff-base lintian
  "$@"  # what the calling script needs besides
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
if [ ${#missing[@]} -gt 0 ]; then
  command -v "${as_root[@]:-true}" >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# A German locale, so the tests can show that number texts ignore the user's locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${as_root[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "de_DE.UTF-8 locale not created" >&2
fi
