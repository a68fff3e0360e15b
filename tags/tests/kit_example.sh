#!/usr/bin/env bash
# Builds the kit's example tag from a copy of the shipped kit alone, outside the source and
# build trees, and runs it through the Linux bridge in a real JVM (-Xcheck:jni): once by
# full path, once by its bare name on the library path. With ZQ_MINGW_CXX set, the kit's
# Windows build of the example is made too and must export its entry point.
#   kit_example.sh <kit folder> <run-jni-test> <class path>
set -euo pipefail
kit=$1 runner=$2 classpath=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/zqtagkit.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r "$kit" "$work/kit"
make -s -C "$work/kit" linux CXX="${CXX:-g++}"
needed=$(readelf -d "$work/kit/libhellotag.so")
grep -q 'NEEDED.*\[libtagbridge.so\]' <<<"$needed" || { echo "the example does not link against the tag bridge" >&2; exit 1; }
# The Windows build of the same example, with a JDK include folder made of the JDK's jni.h
# and the Windows jni_md.h.
if [[ -n ${ZQ_MINGW_CXX:-} ]]; then
  mkdir -p "$work/jdk/win32"
  cp "$ZQ_JNI_H" "$work/jdk/"
  cp "$ZQ_WINDOWS_JNI_MD_H" "$work/jdk/win32/"
  make -s -C "$work/kit" windows MINGW_CXX="$ZQ_MINGW_CXX" JDK_INCLUDE="$work/jdk"
  exports=$("${ZQ_MINGW_CXX%g++*}objdump" -p "$work/kit/hellotag.dll")
  grep -q '\] ProcessTagRequest$' <<<"$exports" || { echo "hellotag.dll does not export ProcessTagRequest" >&2; exit 1; }
fi
LD_LIBRARY_PATH="$work/kit" "$runner" -cp "$classpath" zq.tags.TagKitExampleTest "$work/kit/libhellotag.so" hellotag
