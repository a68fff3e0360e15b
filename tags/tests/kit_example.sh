#!/usr/bin/env bash
# Builds the kit's example tag from a copy of the shipped kit alone, outside the source and
# build trees, and runs it through the Linux bridge in a real JVM (-Xcheck:jni): once by
# full path, once by its bare name on the library path.
#   kit_example.sh <kit folder> <run-jni-test> <class path>
set -euo pipefail
kit=$1 runner=$2 classpath=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/zqtagkit.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r "$kit" "$work/kit"
make -s -C "$work/kit" linux CXX="${CXX:-g++}"
readelf -d "$work/kit/libhellotag.so" | grep -q 'NEEDED.*\[libtagbridge.so\]' \
  || { echo "the example does not link against the tag bridge" >&2; exit 1; }
LD_LIBRARY_PATH="$work/kit" "$runner" -cp "$classpath" zq.tags.TagKitExampleTest "$work/kit/libhellotag.so" hellotag
