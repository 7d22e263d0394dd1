#!/usr/bin/env bash
# Fresh machine to a running program.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/installer-dependances.sh
./scripts/construire.sh
exec ./build/velquin "$@"
