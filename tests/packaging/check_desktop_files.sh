#!/usr/bin/env bash
# Checks the desktop entry, the MIME type and the icon as installed files: each valid for the
# tools that read it, and naming each other consistently.
# Usage: check_desktop_files.sh DATA_DIR TOOL   (TOOL: desktop-file-validate or xmllint)
# Exit 77 (skipped) when TOOL is not installed.
set -euo pipefail
data=$1
tool=$2
command -v "$tool" >/dev/null || { echo "SKIP: $tool not installed"; exit 77; }

fail() { echo "FAIL: $*" >&2; exit 1; }

case $tool in
desktop-file-validate)
  # It prints hints and warnings without failing; any output counts as a problem here.
  out=$(desktop-file-validate "$data/lumaskop.desktop" 2>&1) || fail "$out"
  [ -z "$out" ] || fail "$out"
  entry() { sed -n "s/^$1=//p" "$data/lumaskop.desktop"; }
  [ "$(entry Exec)" = "lumaskop %f" ] || fail "Exec is '$(entry Exec)'"
  [ -f "$data/$(entry Icon).svg" ] || fail "Icon=$(entry Icon) has no $(entry Icon).svg"
  for key in Name Comment; do
    [ -n "$(entry "$key")" ] || fail "no English $key"
    [ -n "$(entry "$key\\[de\\]")" ] || fail "no German $key"
  done
  mime=$(entry MimeType)
  type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$data/lumaskop.xml")
  [ "$mime" = "$type;" ] || fail "MimeType '$mime' does not name the type '$type'"
  ;;
xmllint)
  xmllint --noout "$data/lumaskop.xml" || fail "lumaskop.xml is not well-formed"
  xmllint --noout "$data/lumaskop.svg" || fail "lumaskop.svg is not well-formed"
  root=$(xmllint --xpath 'name(/*)' "$data/lumaskop.svg")
  [ "$root" = svg ] || fail "the icon's root element is '$root'"
  ns=$(xmllint --xpath 'namespace-uri(/*)' "$data/lumaskop.xml")
  [ "$ns" = http://www.freedesktop.org/standards/shared-mime-info ] ||
    fail "lumaskop.xml is in namespace '$ns'"
  ;;
*)
  fail "unknown tool $tool"
  ;;
esac
echo "OK: $tool"
