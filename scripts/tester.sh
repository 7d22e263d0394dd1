#!/usr/bin/env bash
# Fresh machine to green: dependencies, build, every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/installer-dependances.sh
./scripts/construire.sh
cd build
ctest --output-on-failure -j "$(nproc)" --timeout 600
