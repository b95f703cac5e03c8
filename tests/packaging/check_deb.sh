#!/usr/bin/env bash
# Builds the Debian package from a finished build folder with cpack and checks what a user
# gets: the file name, the control fields (Depends from dpkg-shlibdeps), exactly the files
# that belong in it, stripped programs that run, and manual pages that render.
# Usage: check_deb.sh CPACK BUILD_DIR DATA_DIR VERSION
# Exit 77 (skipped) when the Debian packaging tools are not installed.
set -euo pipefail
cpack=$1
build=$2
data=$3
version=$4
for tool in dpkg-deb dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not installed"; exit 77; }
done

out=$(mktemp -d "$build/package-test.XXXXXX")
trap 'rm -rf "$out"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$out" > "$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
deb=$out/lumaskop_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$out" >&2; echo "FAIL: no $(basename "$deb")" >&2; exit 1; }

# ---- control fields ----
field() { dpkg-deb -f "$deb" "$1"; }
want_field() { [ "$(field "$1")" = "$2" ] || fail "$1 is '$(field "$1")', want '$2'"; }
want_field Package lumaskop
want_field Version "$version"
want_field Architecture "$(dpkg --print-architecture)"
want_field Section graphics
want_field Priority optional
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Installed-Size)" ] || fail "no Installed-Size"
description=$(field Description)
[ "$(printf '%s\n' "$description" | wc -l)" -gt 3 ] || fail "Description has no long text"
depends=$(field Depends)
echo "Depends: $depends"
# Versioned entries are dpkg-shlibdeps' work; the plugins Qt loads at run time come by hand.
entries=", $depends,"
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libspng0; do
  [[ $entries == *", $lib (>= "*")"* ]] || fail "Depends lacks a versioned $lib"
done
for plugins in qt6-qpa-plugins libqt6svg6; do
  [[ $entries == *", $plugins,"* ]] || fail "Depends lacks $plugins"
done
want_field Recommends qt6-translations-l10n
[[ $depends != *-dev* && $depends != *gtest* && $depends != *benchmark* ]] ||
  fail "Depends names build or test packages"

# ---- contents: these files and nothing else ----
want_files="./usr/bin/lumaskop
./usr/bin/lumaskop-cli
./usr/share/applications/lumaskop.desktop
./usr/share/doc/lumaskop/changelog.gz
./usr/share/doc/lumaskop/copyright
./usr/share/icons/hicolor/scalable/apps/lumaskop.svg
./usr/share/man/man1/lumaskop-cli.1.gz
./usr/share/man/man1/lumaskop.1.gz
./usr/share/mime/packages/lumaskop.xml"
got_files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort)
[ "$got_files" = "$want_files" ] || fail "contents differ:
$(diff <(echo "$want_files") <(echo "$got_files") || true)"
dpkg-deb -c "$deb" | awk '$NF ~ /^\.\/usr\/bin\/./ && ($1 != "-rwxr-xr-x" || $2 != "root/root")' |
  grep . && fail "programs not root-owned 0755"

root=$out/root
dpkg-deb -x "$deb" "$root"
for f in applications/lumaskop.desktop mime/packages/lumaskop.xml icons/hicolor/scalable/apps/lumaskop.svg; do
  cmp -s "$root/usr/share/$f" "$data/$(basename "$f")" || fail "$f differs from the source"
done
for prog in lumaskop lumaskop-cli; do
  file "$root/usr/bin/$prog" | grep -q ', stripped' || fail "$prog is not stripped"
done
cli_version=$("$root/usr/bin/lumaskop-cli" --version) || fail "packaged lumaskop-cli --version failed"
[[ $cli_version == *"$version"* ]] || fail "packaged lumaskop-cli says '$cli_version'"

# ---- Debian policy: a machine-readable copyright file, and lintian finds no error ----
copyright=$root/usr/share/doc/lumaskop/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"
grep -q '^Files: \*$' "$copyright" || fail "copyright has no 'Files: *' paragraph"
grep -q '@' "$copyright" && ! grep -q '@[A-Z_]*@' "$copyright" || fail "copyright has no contact or an unfilled field"
# GPL-3.0-or-later: the short name of the format, its notice, and the system's full text.
[ "$(grep -c '^License: GPL-3+$' "$copyright")" -eq 2 ] || fail "copyright does not license the files GPL-3+"
grep -q 'either version$' "$copyright" && grep -q '3 of the License, or (at your option) any later version' "$copyright" ||
  fail "copyright lacks the or-later notice"
grep -q '"/usr/share/common-licenses/GPL-3"' "$copyright" || fail "copyright does not point at the GPL-3 text"
if [ -f /usr/share/common-licenses/GPL-3 ]; then
  cmp -s "$data/../LICENSE" /usr/share/common-licenses/GPL-3 || fail "LICENSE is not the GPL-3 text"
fi
if command -v lintian >/dev/null; then
  # Warnings are advice; errors break Debian's rules.
  lintian --allow-root --fail-on error "$deb" > "$out/lintian.log" 2>&1 ||
    fail "lintian: $(grep '^E:' "$out/lintian.log" || cat "$out/lintian.log")"
  grep '^[EW]:' "$out/lintian.log" || true
else
  echo "lintian not installed: package not linted"
fi

# ---- manual pages ----
render() { zcat "$root/usr/share/man/man1/$1.1.gz" | groff -man -Tutf8 -ww -P-cbou "${@:2}" 2>&1; }
if command -v groff >/dev/null; then
  [ -z "$(render lumaskop-cli -z)" ] || fail "lumaskop-cli.1: $(render lumaskop-cli -z)"
  [ -z "$(render lumaskop -z)" ] || fail "lumaskop.1: $(render lumaskop -z)"
  cli_page=$(render lumaskop-cli)
  for text in "lumaskop-cli info" "lumaskop-cli layers" "lumaskop-cli report" "lumaskop-cli patch" \
      "lumaskop-cli check" "lumaskop-cli plot" "SUBCOMMAND --help" "--version" "--curve-file" \
      "--output-dir" "--yes" "EXIT STATUS" "OUTPUT FOLDER" '$HOME/Downloads/' "Lumaskop $version"; do
    [[ $cli_page == *"$text"* ]] || fail "lumaskop-cli.1 does not show '$text'"
  done
  window_page=$(render lumaskop)
  for text in "lumaskop [FILE]" "--help" "--version" "EXIT STATUS" "Diagramm..." "Abbrechen" \
      "lumaskop-cli(1)"; do
    [[ $window_page == *"$text"* ]] || fail "lumaskop.1 does not show '$text'"
  done
else
  echo "groff not installed: manual pages not rendered"
fi

[ $failed -eq 0 ] && echo "OK: $(basename "$deb")"
exit $failed
