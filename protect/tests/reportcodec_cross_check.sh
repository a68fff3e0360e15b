#!/usr/bin/env bash
# Runs the decoder's check program of every cross build under qemu-user and compares its
# output with the native build's; checks that each cross library exports the JNI entry.
#   reportcodec_cross_check.sh NATIVE_CHECK OUT_DIR ARCH=CHECK...
set -euo pipefail
native=$1 out=$2
shift 2
expected=$("$native")
for pair in "$@"; do
  arch=${pair%%=*} check=${pair#*=}
  case $arch in
    i386) qemu=qemu-i386 nm=i686-linux-gnu-nm ;;
    ppc64) qemu=qemu-ppc64 nm=powerpc64-linux-gnu-nm ;;
  esac
  actual=$("$qemu" "$check")
  tail -1 <<<"$actual"
  if [[ $(sed '$d' <<<"$actual") != $(sed '$d' <<<"$expected") ]]; then
    echo "the $arch build decodes differently from the native build" >&2
    diff <(echo "$expected") <(echo "$actual") | head >&2
    exit 1
  fi
  "$nm" -D --defined-only "$out/linux-$arch/libreportcodec.so" | grep -q ' Java_zarquellon_util_ReportDecoder_getReport$' \
    || { echo "linux-$arch/libreportcodec.so does not export the JNI entry" >&2; exit 1; }
done
echo "all builds agree"
