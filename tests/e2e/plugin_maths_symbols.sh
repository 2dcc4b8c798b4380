#!/usr/bin/env bash
# plugin_maths_symbols.sh <nm> <objdump> <library>...: fails when a Windows library carries or
# imports one of the C maths library's elementary functions. MinGW-w64 links its runtime's
# maths statically, so they would show in the library's own symbol table; a DLL's would show
# among its imports. The plug-ins take these functions from platform/prims/maths.h instead.
# The same names as tests/e2e/maths_library_names.h, which the Linux test reads.
set -euo pipefail
nm="$1"; objdump="$2"; shift 2
pattern='^(__imp_)?(__)?(exp|log|pow|cbrt|erf|exp2|log2|expm1|log1p|log10|erfc|tanh|sinh|cosh)[fl]?(_finite)?$'
status=0
for lib in "$@"; do
  symbols="$("$nm" "$lib" | awk '{print $NF}')"
  if ! grep -qx 'PluginMain' <<<"$symbols"; then
    echo "$lib: no symbol table to check (stripped?)"; status=1; continue
  fi
  imports="$("$objdump" -p "$lib" | awk '/^\tDLL Name:/ {inside=1; next} inside && NF >= 3 && $1 ~ /^[0-9a-f]+$/ {print $NF}')"
  found="$(printf '%s\n%s\n' "$symbols" "$imports" | grep -E "$pattern" | sort -u || true)"
  if [ -n "$found" ]; then
    echo "$lib links maths-library functions:" $found; status=1
  fi
done
exit $status
