#!/usr/bin/env bash
# A Wine prefix whose screen has the resolution given (LogPixels: 144 is 150 %).
#
#   dpi-prefix.sh PREFIX DPI RUNNER
#
# Only a new prefix takes a resolution: it is set before any program of the
# prefix has run, and the prefix's server is stopped so that the next program
# starts with it. A prefix that already has the resolution is kept; the tests
# that use it set up the machine they need themselves.
set -euo pipefail
prefix=$1 dpi=$2 runner=$3
value=$(printf 'dword:%08x' "$dpi")

if grep -q "\"LogPixels\"=$value" "$prefix/user.reg" 2>/dev/null &&
   grep -q "\"LogPixels\"=$value" "$prefix/system.reg" 2>/dev/null; then
    exit 0
fi
VT_WINE_PREFIX=$prefix "$runner" --stop-prefix >/dev/null 2>&1 || true
rm -rf "$prefix"
set_dpi() { # key
    VT_WINE_PREFIX=$prefix "$runner" reg add "$1" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
}
set_dpi 'HKCU\Control Panel\Desktop'
set_dpi 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'
VT_WINE_PREFIX=$prefix "$runner" --stop-prefix >/dev/null 2>&1 || true
