#!/usr/bin/env bash
# Slow check, not part of the tests: one stored entry larger than 4 GiB,
# then an entry placed past 4 GiB, read back by Info-ZIP's unzip.
#   bench/zip64_plus_4gio.sh [build folder, default build] [work folder, default /tmp]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
TRAVAIL="$(mktemp -d "${2:-/tmp}/velquin-zip64-XXXXXX")"
trap 'rm -rf "$TRAVAIL"' EXIT

TAILLE=$((4 * 1024 * 1024 * 1024 + 300 * 1024 * 1024))   # 4.3 GiB
"$BUILD/bench/zip64_entree" "$TRAVAIL/gros.zip" "$TAILLE"
ls -l "$TRAVAIL/gros.zip"
unzip -t "$TRAVAIL/gros.zip"
zipinfo -v "$TRAVAIL/gros.zip" | grep -E "uncompressed size|minimum software version|offset of local header"
test "$(zipinfo -v "$TRAVAIL/gros.zip" | grep -c "uncompressed size: *$TAILLE bytes")" -eq 1
echo "zip64 entry larger than 4 GiB: ok"
