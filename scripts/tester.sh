#!/usr/bin/env bash
# Fresh machine to green: dependencies, build, every test, and every fuzz
# harness built (with clang, in build-fuzz/) and run over its corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/installer-dependances.sh
./scripts/construire.sh
(cd build && ctest --output-on-failure -j "$(nproc)" --timeout 600)
./scripts/construire-fuzz.sh
