#!/usr/bin/env bash
# Writes the test photos with the Linux digest program, fits them with the Linux build and with
# the Windows build (under Wine) and fails when any line differs. Exits 77 (skipped) when the
# Windows build is not there.
set -uo pipefail
native="$1"
windows="$2"
if [ ! -x "$native" ]; then echo "missing $native"; exit 1; fi
if [ ! -f "$windows" ] || ! command -v wine >/dev/null 2>&1; then
    echo "skipped: no Windows build at $windows (build the win32 preset first)"
    exit 77
fi
dir="$(mktemp -d)"; a="$(mktemp)"; b="$(mktemp)"
trap 'rm -rf "$dir" "$a" "$b"' EXIT
"$native" --make "$dir/photos" || { echo "the test photos could not be written"; exit 1; }
"$native" "$dir/photos" > "$a" || { echo "native digest program failed"; exit 1; }
(cd "$dir" && wine "$windows" photos < /dev/null 2>/dev/null) | tr -d '\r' > "$b" || { echo "Windows digest program failed"; exit 1; }
lines="$(wc -l < "$a")"
if [ "$lines" -lt 13 ]; then echo "too few photos ($lines)"; cat "$a"; exit 1; fi
if ! diff -q "$a" "$b" >/dev/null; then
    echo "Linux and Windows fit the photos differently:"
    diff "$a" "$b"
    exit 1
fi
cat "$a"
echo "$lines photos fitted alike on Linux and 32-bit Windows"
