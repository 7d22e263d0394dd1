"""Through the page: the program and a bare GTK + WebKitGTK window
(build/bench/webkit_minimal --automation) both driven by WebKitWebDriver,
same window harness, measured in turns (program, bare window, program…);
each figure is the median over the turns with its min and max. The page
clock has a 1 ms grain, so per-call figures are means over a batch.

- `maintenant` round trip: mean over a batch of calls, beside the bare
  window answering the same small call over its own scheme (both pages post
  with the same invoke: same body and headers);
- a small call while a large one is taken in: from the start of a 100 MB
  `journal_erreur` to the answer of a `maintenant` sent right after it,
  beside the bare window doing the same two posts with the same invoke (it
  reads the large body and answers null);
- events: 200,000 engine lines from a `lancer` run (the engine is `cat` of
  a file) counted by a page listener of "claude-evt", beside the bare window
  reading the same file from `cat` and delivering each line as one event
  with webkit_web_view_evaluate_javascript;
- `livraisons` at 10,000 and 50,000 files: mean per call through the page,
  beside `find -newer` over the same tree started from this script, and
  beside its floor: the bare window answering the same call with our
  answer's bytes (captured once, served from memory, and the same bytes
  written by a thread into a socket read as the body, so that sending
  overlaps producing), parsed by the same page code.
   dbus-run-session -- python3 bench/bench_page.py build [--tours N]"""

import os
import statistics
import subprocess
import sys
import time

ICI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(ICI, "..", "tests", "e2e"))
from webdriver import Session, attendre  # noqa: E402

ALLER_RETOUR = """
const api = window.velquin, n = arguments[1];
(async () => {
  for (let i = 0; i < 20; i++) await api.invoke('maintenant');
  const debut = performance.now();
  for (let i = 0; i < n; i++) await api.invoke('maintenant');
  done((performance.now() - debut) / n);
})();
"""

# The large text is built before the clock starts; the time runs from the
# large call's start to the small call's answer.
PENDANT_GROS = """
const api = window.velquin, octets = arguments[1];
const gros = arguments[0] ? 'journal_erreur' : 'journal';
const texte = 'x'.repeat(octets);
(async () => {
  await api.invoke('maintenant');
  const debut = performance.now();
  const g = api.invoke(gros, {texte});
  const petit = await api.invoke('maintenant');
  const t = performance.now() - debut;
  await g;
  done(typeof petit === 'number' ? t : -1);
})();
"""

EVENEMENTS = """
const programme = arguments[0], attendues = arguments[1], fichier = arguments[2];
let n = 0, fin;
const tous = new Promise((r) => { fin = r; });
const compter = () => { if (++n === attendues) fin(); };
(async () => {
  if (programme) await window.velquin.event.listen('claude-evt', compter);
  else window.mini.ecouter(compter);
  const debut = performance.now();
  if (programme) await window.velquin.invoke('lancer', {marque: 'Banc', message: 'm'});
  else await window.mini.invoke('evenements', {fichier});
  await tous;
  done(performance.now() - debut);
})();
"""

# Our answer's bytes, as the page receives them.
CAPTURE = """
const corps = JSON.stringify({marque: 'M'});
fetch('velquin://localhost/__ipc__/livraisons',
      {method: 'POST', body: corps, headers: {'Velquin-Charge': 'json'}}).then((r) => r.text()).then(done);
"""

LIVRAISONS = """
const n = arguments[0], nom = arguments[1];
(async () => {
  let nb = (await window.velquin.invoke(nom, {marque: 'M'})).length;
  const debut = performance.now();
  for (let i = 0; i < n; i++) nb = (await window.velquin.invoke(nom, {marque: 'M'})).length;
  done([(performance.now() - debut) / n, nb]);
})();
"""


def etape(texte):
    sys.stderr.write("… %s\n" % texte)
    sys.stderr.flush()


def resume(valeurs):
    return statistics.median(valeurs), min(valeurs), max(valeurs)


def ligne(quoi, nous, ref, nom_ref, unite="ms", echelle=1.0):
    m, a, b = resume([v * echelle for v in nous])
    mr, ar, br = resume([v * echelle for v in ref])
    print("%-46s %9.3f %s [%.3f–%.3f]   %-16s %9.3f %s [%.3f–%.3f]   ratio %.2f"
          % (quoi, m, unite, a, b, nom_ref, mr, unite, ar, br, m / mr))


def lignes_moteur(chemin, n):
    with open(chemin, "w") as f:
        for i in range(n):
            f.write('{"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":'
                    '{"type":"text_delta","text":"Je prépare le visuel du post numéro %d…"}},'
                    '"session_id":"6f1c2a9e-0b7d-4c1e-9a51-3d2f0e8b7c44"}\n' % i)


def arbre(sorties, fichiers):
    """Deliveries of 20 files (16 images, 2 videos, 2 texts, one of them a
    caption), as bench_marques builds them."""
    subprocess.run(["rm", "-rf", sorties], check=True)
    for l in range(fichiers // 20):
        d = os.path.join(sorties, "post-%d" % l)
        os.makedirs(os.path.join(d, "rendu"))
        for f in range(20):
            ext = ".png" if f < 16 else ".mp4" if f < 18 else ".txt"
            nom = "Description" if f == 18 else "f%d" % f
            sous = "" if f < 8 or f >= 18 else "rendu"
            with open(os.path.join(d, sous, nom + ext), "w") as s:
                s.write("x")


def find_newer(sorties, reference):
    debut = time.perf_counter()
    subprocess.run(["find", sorties, "-maxdepth", "5", "-newer", reference, "-name", "*.png"],
                   stdout=subprocess.DEVNULL, check=True)
    return (time.perf_counter() - debut) * 1000


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 and not sys.argv[1].startswith("-") else "build")
    tours = int(sys.argv[sys.argv.index("--tours") + 1]) if "--tours" in sys.argv else 5
    nous = Session(os.path.join(build, "velquin"))
    mini = None
    try:
        mini = Session(os.path.join(build, "bench", "webkit_minimal"))
        nous.attendre_page(60)
        if not attendre(lambda: mini.script("return !!window.mini"), 60):
            raise RuntimeError("la page minimale ne s'est pas affichée")

        # The engine of `lancer` is `cat` of the lines.
        n_evt = 200_000
        fichier = os.path.join(nous.dossier, "lignes.jsonl")
        lignes_moteur(fichier, n_evt)
        moteur = os.path.join(nous.home, ".local", "bin", "claude")
        os.makedirs(os.path.dirname(moteur))
        with open(moteur, "w") as f:
            f.write('#!/bin/sh\nexec cat "%s"\n' % fichier)
        os.chmod(moteur, 0o755)

        r = {k: ([], []) for k in ("rt", "gros", "evt")}
        for t in range(tours):
            etape("tour %d/%d" % (t + 1, tours))
            # Alternate which side goes first.
            for programme in ((True, False) if t % 2 == 0 else (False, True)):
                s = nous if programme else mini
                i = 0 if programme else 1
                r["rt"][i].append(s.script_async(ALLER_RETOUR, programme, 500))
                r["gros"][i].append(s.script_async(PENDANT_GROS, programme, 100_000_000))
                r["evt"][i].append(s.script_async(EVENEMENTS, programme, n_evt, fichier))

        reference = os.path.join(nous.dossier, "reference")
        open(reference, "w").close()
        os.utime(reference, (946684800, 946684800))
        sorties = os.path.join(nous.home, "Documents", "Pelmora", "marques", "M", "sorties")
        listes = {}
        for n in (10_000, 50_000):
            etape("livraisons, %d fichiers" % n)
            arbre(sorties, n)
            subprocess.run(["sync"])
            find_newer(sorties, reference)
            # The floor: the bare window answering our answer's bytes from
            # memory to the same page call, parsed the same way.
            capture = os.path.join(nous.dossier, "livraisons-%d.json" % n)
            with open(capture, "w", encoding="utf-8") as f:
                f.write(nous.script_async(CAPTURE))
            taille = mini.script_async("window.velquin.invoke('reponse_charger', {chemin: arguments[0]}).then(done);",
                                       capture)
            page, nue, nue_flux, ref = [], [], [], []
            par_lot = 10 if n <= 10_000 else 3
            for t in range(tours):
                v, nb = nous.script_async(LIVRAISONS, par_lot, "livraisons")
                if nb != n // 20:
                    raise RuntimeError("livraisons : %d au lieu de %d" % (nb, n // 20))
                page.append(v)
                for nom, valeurs in (("livraisons", nue), ("livraisons_flux", nue_flux)):
                    v, nb = mini.script_async(LIVRAISONS, par_lot, nom)
                    if nb != n // 20:
                        raise RuntimeError("%s, fenêtre nue : %d au lieu de %d" % (nom, nb, n // 20))
                    valeurs.append(v)
                ref.append(statistics.mean(find_newer(sorties, reference) for _ in range(par_lot)))
            listes[n] = (page, nue, nue_flux, ref, taille)
    finally:
        nous.fermer()
        if mini is not None:
            mini.fermer()

    print("par la page, %d tours alternés ; médiane [min–max]" % tours)
    ligne("maintenant aller-retour (moyenne de 500)", *r["rt"], "fenêtre nue", "us", 1000)
    ligne("maintenant pendant un journal_erreur de 100 Mo", *r["gros"], "fenêtre nue")
    ligne("200 000 lignes du moteur jusqu'à la page", *r["evt"], "fenêtre nue")
    for n, (page, nue, nue_flux, ref, taille) in listes.items():
        ligne("livraisons, %d fichiers (moyenne par appel)" % n, page, ref, "find -newer")
        ligne("  plancher : fenêtre nue, même réponse (%d o)" % taille, nue, ref, "find -newer")
        ligne("  plancher, la réponse par une socket", nue_flux, ref, "find -newer")
        ligne("  programme / plancher", page, nue, "fenêtre nue")
    print("commande : dbus-run-session -- python3 bench/bench_page.py build")


if __name__ == "__main__":
    main()
