#!/usr/bin/env bash
# Cross-builds the core, lumaskop-cli.exe and their tests for 64-bit Windows with Debian's
# mingw-w64, runs the tests under Wine, checks that lumaskop-cli.exe prints what the Linux
# build prints, and packs lumaskop-cli-<version>-windows-x64.zip. Everything lands in
# build/windows/ (the Wine prefix too); works as root and without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh g++-mingw-w64-x86-64-posix wine64 googletest libz-mingw-w64-dev
jobs=$(nproc)
out=build/windows

# libspng, which writes the PNG files: the very version the Linux build links, from Debian's
# source package, built by the cross compiler against Debian's libz-mingw-w64-dev. A source
# list of this build's own lets apt fetch it without touching the system's apt settings; apt
# checks the files against the archive's signed index (Debian's keyring), dpkg-source against
# the .dsc.
spng_version=$(dpkg-query -W -f='${Version}' libspng-dev)
spng_src=$PWD/$out/libspng-$spng_version
if [ ! -f "$spng_src/spng/spng.c" ]; then
  apt_dir=$PWD/$out/apt
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/source"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
    "http://deb.debian.org/debian bookworm main" >"$apt_dir/sources.list"
  apt_options=(-q -o Dir::Etc::SourceList="$apt_dir/sources.list"
    -o Dir::Etc::SourceParts=/nonexistent -o Dir::State::Lists="$apt_dir/lists"
    -o Dir::Cache="$apt_dir/cache")
  apt-get "${apt_options[@]}" update
  (cd "$apt_dir/source" && apt-get "${apt_options[@]}" source --download-only "libspng=$spng_version")
  rm -rf "$spng_src"
  dpkg-source -x "$apt_dir/source/libspng_${spng_version#*:}.dsc" "$spng_src"
fi

cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DLUMASKOP_GUI=OFF -DLUMASKOP_BENCH=OFF \
  -DLUMASKOP_SPNG_SOURCE="$spng_src"

# A Wine prefix of this build's own, made before the build (which already runs the test
# program under Wine to list its tests). The server and Wine's background services start
# here, away from ctest's output pipes (which they would otherwise hold open), and stay up
# until the script ends, so each test starts quickly.
export WINEPREFIX="$PWD/$out/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine names Unix files in the locale's character set: in the C locale (a bare CI shell) it
# cannot create the tests' non-ASCII file names. C.UTF-8 is always there on Debian.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
  export LC_ALL=C.UTF-8
fi
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=wineserver
"$wineserver" -k >/dev/null 2>&1 || true
mkdir -p "$WINEPREFIX"  # the server only starts in a prefix that exists
"$wineserver" -p >/dev/null 2>&1
trap '"$wineserver" -k || true' EXIT
"$wine" wineboot --init >/dev/null 2>&1 </dev/null
# Drive T: is a scratch folder, so the test of "\Downloads\ on the current drive" writes
# there and not at the root of drive Z: (the Linux root).
mkdir -p "$out/drive-t"
ln -sfn "$PWD/$out/drive-t" "$WINEPREFIX/dosdevices/t:"
export LUMASKOP_TEST_DRIVE=T:

cmake --build "$out" -j "$jobs" --target lumaskop-cli lumaskop_tests
# On a loaded machine Wine now and then fails to start a test process at all (exit -1, no
# output); such a test gets one more run. A real fault fails both.
ctest --test-dir "$out" --output-on-failure -j "$jobs" --timeout 300 --repeat until-pass:2

# The same jobs through the Linux build: byte for byte the same output, separators aside.
native=${LUMASKOP_NATIVE_BUILD:-build/test}
if [ ! -x "$native/lumaskop_tests" ]; then
  native=$out/native
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMASKOP_GUI=OFF -DLUMASKOP_BENCH=OFF
fi
cmake --build "$native" -j "$jobs" --target lumaskop-cli lumaskop_tests
LUMASKOP_WINDOWS_CLI="$PWD/$out/lumaskop-cli.exe" LUMASKOP_WINE="$wine" \
  "$native/lumaskop_tests" --gtest_filter='CliOnWindows.*' --gtest_brief=1

cmake --build "$out" --target windows_zip
