#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang into build-fuzz/ (no
# fuzzing), then runs each once over its corpus under its sanitizers.
#   scripts/construire-fuzz.sh [harness...]   (default: all of them)
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
construction="$racine/build-fuzz"
cmake -S "$racine" -B "$construction" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELQUIN_FUZZ=ON -DVELQUIN_TESTS=OFF -DVELQUIN_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ $# -eq 0 ]; then
  cmake --build "$construction" -j "${VELQUIN_TACHES:-$(nproc)}" --target fuzz_harnais
  set -- $(cd "$racine/fuzz" && grep -l LLVMFuzzerTestOneInput -- *.cpp | sed 's/\.cpp$//')
else
  cmake --build "$construction" -j "${VELQUIN_TACHES:-$(nproc)}" --target "${@/#/fuzz_}"
fi
for h in "$@"; do
  entrees=("$racine/fuzz/corpus/$h"/*)
  [ -e "${entrees[0]}" ] || continue
  "$construction/fuzz/fuzz_$h" "${entrees[@]}" >"$construction/replay-$h.log" 2>&1 \
    || { cat "$construction/replay-$h.log"; echo "fuzz_$h fails on its corpus" >&2; exit 1; }
done
