#!/usr/bin/env bash
# The main job: builds a photo screen saver (<name>.scr) from the bundled sample photos, or
# from the photos given on the command line.
#   bash scripts/make-screensaver.sh                      # sample photos, name "Sample Show"
#   bash scripts/make-screensaver.sh --name "My Show" a.jpg b.png ...
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
log() { printf '[slidesmith] %s\n' "$*"; }

bash scripts/setup.sh >/dev/null
for preset in win32 linux; do
    log "building ($preset)"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)" >/dev/null
done

SLIDESMITH="$ROOT/build/linux/builder/cli/slidesmith"
if ! "$SLIDESMITH" help 2>/dev/null | grep -q '^  build '; then
    log "built $SLIDESMITH, but it cannot build screen savers yet:"
    log "missing: the photo pipeline ('slidesmith build')"
    exit 1
fi

if [ $# -eq 0 ]; then
    set -- --name "Sample Show" samples/*
fi
exec "$SLIDESMITH" build "$@"
