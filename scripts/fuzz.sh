#!/bin/sh
# Runs the libFuzzer harnesses (mail readers, zip reader, URL matcher) for a given time each.
#   scripts/fuzz.sh [seconds per harness, default 120] [harness...]
# Builds them with clang in build-fuzz/. New inputs go to a scratch corpus;
# crashes are copied into fuzz/corpus/<harness>/ so the replay test keeps them.
set -eu
racine=$(cd "$(dirname "$0")/.." && pwd)
duree=${1:-120}
[ $# -gt 0 ] && shift
harnais=${*:-"imap_reponse smtp_reponse compte mime_analyse ligne_mail mots_encodes tri_analyse message_envoi lecteur_zip motifs_url lignes_moteur"}
construction="$racine/build-fuzz"
cmake -S "$racine" -B "$construction" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELQUIN_FUZZ=ON -DVELQUIN_TESTS=OFF -DVELQUIN_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
for h in $harnais; do
  cmake --build "$construction" -j4 --target "fuzz_$h"
done
statut=0
for h in $harnais; do
  travail="$construction/corpus-$h"
  crashes="$construction/crashes-$h"
  mkdir -p "$travail" "$crashes"
  echo "== $h for ${duree}s"
  dictionnaire=""
  [ -f "$racine/fuzz/$h.dict" ] && dictionnaire="-dict=$racine/fuzz/$h.dict"
  if ! (cd "$crashes" && "$construction/fuzz/fuzz_$h" -max_total_time="$duree" -max_len=65536 \
        -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$crashes/" $dictionnaire \
        "$travail" "$racine/fuzz/corpus/$h"); then
    statut=1
  fi
  for f in "$crashes"/crash-* "$crashes"/oom-* "$crashes"/timeout-*; do
    [ -e "$f" ] && cp "$f" "$racine/fuzz/corpus/$h/" && echo "kept $(basename "$f")"
  done
done
exit $statut
