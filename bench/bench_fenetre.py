"""Benchmarks through the real web view, each beside a floor measured in the
same run: the in-process dispatch (bench_dispatch) and a minimal GTK +
WebKitGTK program answering over its own scheme (webkit_minimal).

- `maintenant` round trip: page-side median and mean over 1000 calls after a
  warm-up, and the program-side time (call arrival to answer, microseconds);
- `lire_fichier` of 1, 5 and 15 MiB (median of 5 after a warm-up) beside the
  minimal program reading and base64-encoding the same files;
- raw bodies of 10 and 128 MiB into `sauvegarde_ajouter` with an unknown
  session (the body's arrival alone);
- a backup entry of 128 MiB sent as the interface sends it, beside `zip -6`
  on the same bytes;
- time on the window's thread for a 20 MiB `ecrire_fichier` body and a
  200 MiB `journal_erreur` text;
- start-up to the first painted frame (from the benchmark's own clock taken
  at launch) and resident memory then, beside the minimal program.
   dbus-run-session -- python3 bench/bench_fenetre.py build [--sans-gros]"""

import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import tempfile
import sys
import time

ICI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(ICI, "..", "tests", "e2e"))
import webdriver  # noqa: E402
from webdriver import Session  # noqa: E402


def lancer_xvfb(essais=5):
    """Xvfb whose socket is really there: on a busy machine another server
    shutting down can take the display's socket with it; such a start is
    tried again."""
    for _ in range(essais):
        xvfb, affichage = webdriver.lancer_xvfb.__wrapped__()
        time.sleep(0.2)
        if os.path.exists("/tmp/.X11-unix/X" + affichage[1:]) and xvfb.poll() is None:
            return xvfb, affichage
        xvfb.kill()
        xvfb.wait()
    raise RuntimeError("Xvfb n'a pas démarré")


lancer_xvfb.__wrapped__ = webdriver.lancer_xvfb
webdriver.lancer_xvfb = lancer_xvfb

LATENCE = """
const n = arguments[0], t = [];
(async () => {
  for (let i = 0; i < 50; i++) await window.velquin.invoke('maintenant');
  const debut = performance.now();
  for (let i = 0; i < n; i++) {
    const a = performance.now();
    await window.velquin.invoke('maintenant');
    t.push(performance.now() - a);
  }
  done({t, total: performance.now() - debut});
})();
"""

LIRE = """
const fichiers = arguments[0];
(async () => {
  const r = [];
  for (const chemin of fichiers) {
    await window.velquin.invoke('lire_fichier', {chemin});
    const d = [];
    for (let i = 0; i < 5; i++) {
      const a = performance.now();
      await window.velquin.invoke('lire_fichier', {chemin});
      d.push(performance.now() - a);
    }
    d.sort((x, y) => x - y);
    r.push(d[2]);
  }
  done(r);
})();
"""

# Raw bodies into a backup command with an unknown session: the answer comes
# as soon as the body has arrived.
CORPS_BRUT = """
const mio = arguments[0], fois = arguments[1];
const octets = new Uint8Array(mio * 1024 * 1024).fill(0x5a), t = [];
(async () => {
  const entetes = {id: 'inconnue', nom: 'donnees.bin'};
  await window.velquin.invoke('sauvegarde_ajouter', octets, {headers: entetes}).catch(() => {});
  for (let i = 0; i < fois; i++) {
    const a = performance.now();
    await window.velquin.invoke('sauvegarde_ajouter', octets, {headers: entetes}).catch(() => {});
    t.push(performance.now() - a);
  }
  t.sort((x, y) => x - y);
  done(t[Math.floor(t.length / 2)]);
})();
"""

# One backup entry as the interface sends it: bytes of a photo library
# export (half random, half runs), compressed.
SAUVEGARDE = """
const mio = arguments[0], chemin = arguments[1];
const octets = new Uint8Array(mio * 1024 * 1024);
let x = 42;
for (let i = 0; i < octets.length; i += 64) {
  for (let k = 0; k < 32; k++) { x ^= x << 13; x ^= x >>> 17; x ^= x << 5; octets[i + k] = x & 255; }
  octets.fill(0x61, i + 32, i + 64);
}
(async () => {
  const id = await window.velquin.invoke('sauvegarde_ouvrir', {slug: 'bench', nom: 'b.zip', chemin});
  const a = performance.now();
  await window.velquin.invoke('sauvegarde_ajouter', octets, {headers: {id, nom: 'export.bin', compresser: '1'}});
  const t = performance.now() - a;
  await window.velquin.invoke('sauvegarde_fermer', {id});
  done(t);
})();
"""

# Large JSON bodies: a 15 MiB file as base64 (20 MiB) and a 200 MiB text.
GROS_JSON = """
const chemin = arguments[0];
(async () => {
  const bloc = new Uint8Array(3 * 1024);
  for (let i = 0; i < bloc.length; i++) bloc[i] = (i * 7) & 255;
  const morceau = btoa(String.fromCharCode(...bloc));
  const b64 = morceau.repeat(5 * 1024);
  await window.velquin.invoke('ecrire_fichier', {chemin, base64: b64});
  await window.velquin.invoke('journal_erreur', {texte: 'x'.repeat(200 * 1024 * 1024)});
  done(b64.length);
})();
"""


def centile(valeurs, q):
    v = sorted(valeurs)
    return v[min(len(v) - 1, int(len(v) * q))]


def enfants(pid):
    r = subprocess.run(["ps", "-o", "pid=", "--ppid", str(pid)], capture_output=True, text=True)
    return [int(x) for x in r.stdout.split()]


def rss_kio(pid):
    with open("/proc/%d/status" % pid) as f:
        for ligne in f:
            if ligne.startswith("VmRSS:"):
                return int(ligne.split()[1])
    return 0


def demarrage(programme, prefixe, fois=3, essais=6):
    """The fastest of three starts (a display taken by another program fails
    a start, which is tried again)."""
    reussis = []
    for _ in range(essais):
        r = demarrage_une_fois(programme, prefixe)
        if r[0] == r[0]:
            reussis.append(r)
        if len(reussis) == fois:
            break
    return min(reussis) if reussis else (float("nan"), 0, 0)


def demarrage_une_fois(programme, prefixe):
    """Runs a program alone under Xvfb: time from its launch (this script's
    clock, read just before starting it) to the first frame painted, and
    resident memory a second later."""
    xvfb, affichage = lancer_xvfb()
    dossier = tempfile.mkdtemp(prefix="velquin-bench-")
    env = dict(os.environ, DISPLAY=affichage, HOME=dossier, GDK_BACKEND="x11", NO_AT_BRIDGE="1",
               XDG_DATA_HOME=os.path.join(dossier, "donnees"), VELQUIN_TRACE_DEMARRAGE="1")
    lancement = time.time()
    p = subprocess.Popen([programme], env=env, stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        peinture = None
        for ligne in p.stderr:
            if ligne.startswith(prefixe + ": premiere peinture"):
                peinture = float(ligne.split()[-1])
                break
        ms = peinture - lancement * 1000 if peinture else float("nan")
        time.sleep(1)
        rss = rss_kio(p.pid)
        total = rss + sum(rss_kio(e) for e in enfants(p.pid))
        return ms, rss, total
    finally:
        os.killpg(p.pid, signal.SIGTERM)
        p.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(dossier, ignore_errors=True)


def minimal_mesures(programme, fichiers, essais=3):
    for i in range(essais):
        try:
            return minimal_mesures_une_fois(programme, fichiers)
        except (IndexError, ValueError):
            if i == essais - 1:
                raise


def minimal_mesures_une_fois(programme, fichiers):
    xvfb, affichage = lancer_xvfb()
    dossier = tempfile.mkdtemp(prefix="velquin-bench-")
    env = dict(os.environ, DISPLAY=affichage, HOME=dossier, GDK_BACKEND="x11", NO_AT_BRIDGE="1",
               WEBKIT_MINIMAL_TRACE="1")
    try:
        r = subprocess.run([programme, "mesures"] + fichiers, env=env, capture_output=True, text=True, timeout=600)
        resultat = json.loads(r.stdout.strip().splitlines()[-1])
        cote_programme = [float(m.group(1)) for m in re.finditer(r"mini: ipc /ipc/maintenant reponse (\d+) us",
                                                                 r.stderr)]
        resultat["programme_us"] = statistics.median(cote_programme[50:]) if cote_programme else float("nan")
        lire = [float(m.group(1)) / 1000 for m in re.finditer(r"mini: ipc /ipc/lire reponse (\d+) us", r.stderr)]
        resultat["lire_programme_ms"] = [statistics.median(lire[6 * i + 1:6 * i + 6]) for i in range(len(fichiers))]
        return resultat
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(dossier, ignore_errors=True)


def etape(texte):
    sys.stderr.write("… %s\n" % texte)
    sys.stderr.flush()


def traces(session, motif):
    with open(os.path.join(session.dossier, "pilote.log"), errors="replace") as f:
        return [float(m.group(1)) for m in re.finditer(motif, f.read())]


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 and not sys.argv[1].startswith("-") else "build")
    gros = "--sans-gros" not in sys.argv
    base = json.loads(subprocess.run([os.path.join(build, "bench", "bench_dispatch")], capture_output=True,
                                     text=True, check=True).stdout)
    travail = tempfile.mkdtemp(prefix="velquin-bench-fenetre-")
    tailles = [1, 5, 15]
    fichiers = []
    for mio in tailles:
        chemin = os.path.join(travail, "f%d.bin" % mio)
        with open(chemin, "wb") as f:
            f.write(os.urandom(mio * 1024 * 1024))
        fichiers.append(chemin)

    s = Session(os.path.join(build, "velquin"), {"VELQUIN_TRACE_IPC": "1"})
    try:
        s.attendre_page(60)
        etape("aller-retour")
        lat = s.script_async(LATENCE, 1000)
        cote_programme = traces(s, r"velquin: ipc maintenant reponse (\d+) us")[50:]
        etape("lire_fichier")
        lectures = s.script_async(LIRE, fichiers)
        v = traces(s, r"velquin: ipc lire_fichier reponse (\d+) us")[-6 * len(fichiers):]
        lire_programme = [statistics.median(v[6 * i + 1:6 * i + 6]) / 1000 for i in range(len(fichiers))]
        etape("corps bruts")
        brut10 = s.script_async(CORPS_BRUT, 10, 5)
        brut128 = s.script_async(CORPS_BRUT, 128, 3) if gros else float("nan")
        zip_velquin = os.path.join(travail, "velquin.zip")
        etape("sauvegarde")
        t_sauvegarde = s.script_async(SAUVEGARDE, 128, zip_velquin) if gros else float("nan")
        fil = {}
        if gros:
            etape("gros corps JSON")
            s.script_async(GROS_JSON, os.path.join(travail, "gros.bin"))
            for commande in ("ecrire_fichier", "journal_erreur"):
                v = traces(s, r"velquin: ipc %s fil-fenetre (\d+) us" % commande)
                fil[commande] = v[-1] / 1000 if v else float("nan")
    finally:
        s.fermer()

    t_zip = float("nan")
    if gros:
        export = os.path.join(travail, "export.bin")
        with open(export, "wb") as f:
            subprocess.run(["unzip", "-p", zip_velquin, "export.bin"], stdout=f, check=True)
        debut = time.monotonic()
        subprocess.run(["zip", "-6", "-q", "-j", os.path.join(travail, "infozip.zip"), export], check=True)
        t_zip = (time.monotonic() - debut) * 1000

    etape("programme minimal")
    mini = minimal_mesures(os.path.join(build, "bench", "webkit_minimal"), fichiers)
    demarrage_ms, rss_programme, rss_total = demarrage(os.path.join(build, "velquin"), "velquin")
    mini_ms, mini_rss, mini_total = demarrage(os.path.join(build, "bench", "webkit_minimal"), "mini")
    shutil.rmtree(travail, ignore_errors=True)

    t = lat["t"]
    prog = statistics.median(cote_programme) if cote_programme else float("nan")
    print("maintenant aller-retour par la page : médiane %.3f ms, p99 %.3f ms, moyenne %.1f us (1000 appels) ;"
          " minimal : médiane %.3f ms, moyenne %.1f us ; ratio des moyennes %.2f"
          % (centile(t, 0.5), centile(t, 0.99), lat["total"], mini["mediane_ms"], mini["moyenne_ms"] * 1000,
             lat["total"] / 1000 / mini["moyenne_ms"]))
    print("maintenant côté programme (arrivée → réponse) : médiane %.1f us ; minimal %.1f us"
          % (prog, mini["programme_us"]))
    print("maintenant dans le processus : médiane %.4f ms, p99 %.4f ms"
          % (base["maintenant_mediane_ms"], base["maintenant_p99_ms"]))
    for mio, nous, lui, p_nous, p_lui in zip(tailles, lectures, mini["lectures_ms"], lire_programme,
                                             mini["lire_programme_ms"]):
        print("lire_fichier %2d MiB : côté programme %6.1f ms, minimal %6.1f ms, ratio %.2f ;"
              " par la page %6.1f ms, minimal %6.1f ms, ratio %.2f"
              % (mio, p_nous, p_lui, p_nous / p_lui, nous, lui, nous / lui))
    print("corps brut par la page (sauvegarde_ajouter, session inconnue) : 10 MiB %.1f ms, 128 MiB %.1f ms"
          " (%.2f × 12,8 fois 10 MiB)" % (brut10, brut128, brut128 / (brut10 * 12.8)))
    print("corps brut 10 MiB dans le processus (%s) : médiane %.1f ms"
          % (base["brut_commande"], base["brut_10mio_mediane_ms"]))
    print("sauvegarde d'une entrée de 128 MiB par la page (Deflate 6) : %.0f ms ; zip -6 des mêmes octets %.0f ms ;"
          " vitesse %.2f × zip -6" % (t_sauvegarde, t_zip, t_zip / t_sauvegarde))
    print("fil de la fenêtre par appel : ecrire_fichier de 20 MiB %.1f ms, journal_erreur de 200 MiB %.1f ms"
          % (fil.get("ecrire_fichier", float("nan")), fil.get("journal_erreur", float("nan"))))
    print("démarrage jusqu'à la première peinture : %.0f ms ; minimal %.0f ms ; ratio %.2f"
          % (demarrage_ms, mini_ms, demarrage_ms / mini_ms))
    print("mémoire résidente après démarrage : programme %.1f MiB, avec WebKit %.1f MiB ; minimal %.1f MiB,"
          " avec WebKit %.1f MiB ; ratio %.2f"
          % (rss_programme / 1024, rss_total / 1024, mini_rss / 1024, mini_total / 1024, rss_total / mini_total))
    print("commande : dbus-run-session -- python3 bench/bench_fenetre.py build")


if __name__ == "__main__":
    main()
