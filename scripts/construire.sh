#!/usr/bin/env bash
# Configures and builds everything into build/. A build/ already configured
# keeps its generator (Ninja for a fresh one), so that cmake never refuses it.
set -euo pipefail
cd "$(dirname "$0")/.."
generateur="Ninja"
if [ -f build/CMakeCache.txt ]; then
  deja=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' build/CMakeCache.txt)
  if [ -n "$deja" ]; then generateur="$deja"; fi
fi
cmake -S . -B build -G "$generateur" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
