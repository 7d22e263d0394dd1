#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-san/ and runs the whole suite there: any memory error, undefined
# behaviour or leak of ours fails its test. Leaks inside the desktop and font
# libraries are listed in scripts/sanitiseurs.supp. A developer tool, slower
# than the usual build: run it by hand.
#   scripts/sanitiseurs.sh [ctest arguments...]   (e.g. -R SkillImporter)
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
construction="$racine/build-san"
taches=${VELQUIN_TACHES:-$(nproc)}
drapeaux="-fsanitize=address,undefined -fno-omit-frame-pointer"

# The build runs test binaries too (test discovery): same options there.
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$racine/scripts/sanitiseurs.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

cmake -S "$racine" -B "$construction" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQUIN_BENCH=OFF \
  -DCMAKE_C_FLAGS="$drapeaux" -DCMAKE_CXX_FLAGS="$drapeaux" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$construction" -j "$taches"
cd "$construction"
if [ $# -eq 0 ]; then set -- -j "$taches"; fi
ctest --output-on-failure --timeout 1800 "$@"
