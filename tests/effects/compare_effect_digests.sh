#!/usr/bin/env bash
# Runs the effect digest program of the Linux build and of the Windows build (under Wine) and
# fails when any line differs. Exits 77 (skipped) when the Windows build is not there.
set -uo pipefail
native="$1"
windows="$2"
if [ ! -x "$native" ]; then echo "missing $native"; exit 1; fi
if [ ! -f "$windows" ] || ! command -v wine >/dev/null 2>&1; then
    echo "skipped: no Windows build at $windows (build the win32 preset first)"
    exit 77
fi
a="$(mktemp)"; b="$(mktemp)"
trap 'rm -f "$a" "$b"' EXIT
"$native" > "$a" || { echo "native digest program failed"; exit 1; }
wine "$windows" < /dev/null 2>/dev/null | tr -d '\r' > "$b" || { echo "Windows digest program failed"; exit 1; }
lines="$(wc -l < "$a")"
if [ "$lines" -lt 100 ]; then echo "too few digests ($lines)"; exit 1; fi
if ! diff -q "$a" "$b" >/dev/null; then
    echo "Linux and Windows effect outputs differ:"
    diff "$a" "$b" | head -40
    exit 1
fi
echo "$lines effect outputs identical on Linux and 32-bit Windows"
