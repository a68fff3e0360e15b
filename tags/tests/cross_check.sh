#!/usr/bin/env bash
# Runs the PowerPC 64 bridge's check program under qemu-user and checks the library's exports.
#   cross_check.sh CHECK FIXTURE LIBRARY
set -euo pipefail
check=$1 fixture=$2 lib=$3
qemu-ppc64 -L /usr/powerpc64-linux-gnu "$check" "$fixture"
exports=$(powerpc64-linux-gnu-nm -D --defined-only "$lib")
for symbol in Java_zarquellon_tagext_NativeZqx_processRequest _Z15signalExceptionPKcP11CZQXRequestz \
              _Z20getRequiredAttributeP11CZQXRequestPKcS2_ _ZN10CZQXQueryJ14GetColumnIndexEPKc; do
  grep -q " $symbol\$" <<<"$exports" || { echo "libtagbridge-ppc64.so does not export $symbol" >&2; exit 1; }
done
if grep -qE ' (FreeLibrary|LoadLibrary|_ltoa)' <<<"$exports"; then
  echo "the port layer leaks out of libtagbridge-ppc64.so" >&2; exit 1
fi
echo "ppc64 exports ok"
