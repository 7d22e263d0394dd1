"""Benchmarks through the real web view, each beside its reference measured
in the same run and the same harness, interleaved (ours, reference, ours…),
reported as medians with min and max:

- `maintenant` round trip beside build/bench/webkit_minimal (GTK + WebKitGTK
  alone, a window of the same size answering over its own scheme), both
  driven by WebKitWebDriver and timed by the same page script: means over
  batches of calls (the page's clock ticks by the millisecond, so one call's
  time means nothing), and the program-side time (arrival to answer);
- `lire_fichier` of 1, 5 and 15 MiB beside the minimal window reading and
  base64-encoding the same files (means over batches);
- raw bodies of 10 and 128 MiB into `sauvegarde_ajouter` with an unknown
  session (the body's arrival alone), interleaved, and their ratio;
- a backup entry of 128 MiB sent as the interface sends it, beside `zip -6`
  and `pigz -6` on the same bytes from a file, and the window process's
  resident memory at its peak during the call, above its level before;
- time on the window's thread for a 20 MiB `ecrire_fichier` body and a
  200 MiB `journal_erreur` text;
- start-up to the first painted frame (from the benchmark's clock taken at
  launch) and resident memory a second later, beside the minimal window,
  both started the same way outside WebDriver;
- dispatch inside the process (bench_dispatch), for reference.

Each measurement is one function of MESURES: it receives the run's context
and prints its lines.
   dbus-run-session -- python3 bench/bench_fenetre.py build [--sans-gros] [--fois N]
       [--seulement sauvegarde,aller_retour,…]"""

import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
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

# ---- Page scripts; each ends with done(value) ----

# Mean time of one call over a batch, after a few calls of warm-up.
LOT_MAINTENANT = """
const n = arguments[0];
(async () => {
  for (let i = 0; i < 10; i++) await window.velquin.invoke('maintenant');
  const debut = performance.now();
  for (let i = 0; i < n; i++) await window.velquin.invoke('maintenant');
  done((performance.now() - debut) / n);
})();
"""

LOT_LIRE = """
const chemin = arguments[0], n = arguments[1];
(async () => {
  await window.velquin.invoke('lire_fichier', {chemin});
  const debut = performance.now();
  for (let i = 0; i < n; i++) await window.velquin.invoke('lire_fichier', {chemin});
  done((performance.now() - debut) / n);
})();
"""

# Raw bodies into a backup command with an unknown session: the answer comes
# as soon as the body has arrived. Mean over a batch.
LOT_CORPS_BRUT = """
const mio = arguments[0], n = arguments[1];
const octets = new Uint8Array(mio * 1024 * 1024).fill(0x5a);
(async () => {
  const entetes = {id: 'inconnue', nom: 'donnees.bin'};
  const debut = performance.now();
  for (let i = 0; i < n; i++)
    await window.velquin.invoke('sauvegarde_ajouter', octets, {headers: entetes}).catch(() => {});
  done((performance.now() - debut) / n);
})();
"""

# The bytes of a photo library export (half random, half runs), `mio` MiB.
OCTETS_EXPORT = """
const octets = new Uint8Array(mio * 1024 * 1024);
let x = 42;
for (let i = 0; i < octets.length; i += 64) {
  for (let k = 0; k < 32; k++) { x ^= x << 13; x ^= x >>> 17; x ^= x << 5; octets[i + k] = x & 255; }
  octets.fill(0x61, i + 32, i + 64);
}
"""

# One backup entry as the interface sends it, compressed.
SAUVEGARDE = """
const mio = arguments[0], chemin = arguments[1];
""" + OCTETS_EXPORT + """(async () => {
  const id = await window.velquin.invoke('sauvegarde_ouvrir', {slug: 'bench', nom: 'b.zip', chemin});
  const a = performance.now();
  await window.velquin.invoke('sauvegarde_ajouter', octets, {headers: {id, nom: 'export.bin', compresser: '1'}});
  const t = performance.now() - a;
  await window.velquin.invoke('sauvegarde_fermer', {id});
  done(t);
})();
"""

# The same entry's bytes posted the same way to the bare window, which reads
# them to the end and answers their count: the transfer's floor.
SAUVEGARDE_NUE = """
const mio = arguments[0];
""" + OCTETS_EXPORT + """(async () => {
  const a = performance.now();
  const lus = await window.velquin.invoke('sauvegarde_ajouter', octets, {headers: {id: 'b', nom: 'export.bin', compresser: '1'}});
  const t = performance.now() - a;
  done(lus === octets.length ? t : -1);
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

# ---- Helpers ----


def resume(valeurs, unite="ms", chiffres=1):
    if not valeurs:
        return "—"
    f = "%%.%df" % chiffres
    return ("médiane " + f + " %s (min " + f + ", max " + f + ")") % (
        statistics.median(valeurs), unite, min(valeurs), max(valeurs))


def ratio(nous, reference):
    if not nous or not reference:
        return float("nan")
    return statistics.median(nous) / statistics.median(reference)


def alterner(fois, **mesures):
    """Runs each measurement in turn, `fois` rounds (A, B, A, B…): the
    values of each, by name."""
    r = {nom: [] for nom in mesures}
    for _ in range(fois):
        for nom, f in mesures.items():
            r[nom].append(f())
    return r


def enfants(pid):
    r = subprocess.run(["ps", "-o", "pid=", "--ppid", str(pid)], capture_output=True, text=True)
    return [int(x) for x in r.stdout.split()]


def rss_kio(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for ligne in f:
                if ligne.startswith("VmRSS:"):
                    return int(ligne.split()[1])
    except OSError:
        pass
    return 0


class PicMemoire:
    """Samples a process's resident memory while the block runs: `pic` is
    the highest level above the one at the start, in KiB."""

    def __init__(self, pid):
        self.pid = pid
        self.pic = 0

    def __enter__(self):
        self.avant = rss_kio(self.pid)
        self.fin = threading.Event()
        self.fil = threading.Thread(target=self._suivre)
        self.fil.start()
        return self

    def _suivre(self):
        while not self.fin.wait(0.01):
            self.pic = max(self.pic, rss_kio(self.pid) - self.avant)

    def __exit__(self, *exc):
        self.fin.set()
        self.fil.join()


def traces(session, motif):
    with open(os.path.join(session.dossier, "pilote.log"), errors="replace") as f:
        return [float(m.group(1)) for m in re.finditer(motif, f.read())]


def etape(texte):
    sys.stderr.write("… %s\n" % texte)
    sys.stderr.flush()


class Contexte:
    """What the measurements share: the build, the two windows under
    WebDriver (`nous`, the program; `minimal`, the floor), a work folder."""

    def __init__(self, build, gros, fois):
        self.build = build
        self.gros = gros
        self.fois = fois
        self.travail = tempfile.mkdtemp(prefix="velquin-bench-fenetre-")
        self.nous = None
        self.minimal = None

    def ouvrir(self):
        self.nous = Session(os.path.join(self.build, "velquin"), {"VELQUIN_TRACE_IPC": "1"})
        self.nous.attendre_page(60)
        self.minimal = Session(os.path.join(self.build, "bench", "webkit_minimal"), {"WEBKIT_MINIMAL_TRACE": "1"})
        self.minimal.attendre_page(60)

    def fermer(self):
        for s in (self.nous, self.minimal):
            if s is not None:
                s.fermer()
        self.nous = self.minimal = None

    def effacer(self):
        shutil.rmtree(self.travail, ignore_errors=True)


# ---- Measurements in the two windows ----


def aller_retour(c):
    etape("aller-retour")
    n = 200
    lots = max(15, 3 * c.fois)
    r = alterner(lots, nous=lambda: c.nous.script_async(LOT_MAINTENANT, n) * 1000,
                 minimal=lambda: c.minimal.script_async(LOT_MAINTENANT, n) * 1000)
    prog = traces(c.nous, r"velquin: ipc maintenant reponse (\d+) us")
    mini = traces(c.minimal, r"mini: ipc /ipc/maintenant reponse (\d+) us")
    print("maintenant aller-retour par la page, moyenne par lot de %d appels (%d lots alternés) : %s ;"
          " minimal %s ; ratio %.2f" % (n, lots, resume(r["nous"], "us"), resume(r["minimal"], "us"),
                                        ratio(r["nous"], r["minimal"])))
    print("maintenant côté programme (arrivée → réponse, %d appels) : %s ; minimal %s ; ratio %.2f"
          % (len(prog), resume(prog, "us"), resume(mini, "us"), ratio(prog, mini)))


def lire_fichier(c):
    etape("lire_fichier")
    for mio in (1, 5, 15):
        chemin = os.path.join(c.travail, "f%d.bin" % mio)
        with open(chemin, "wb") as f:
            f.write(os.urandom(mio * 1024 * 1024))
        r = alterner(c.fois, nous=lambda: c.nous.script_async(LOT_LIRE, chemin, 3),
                     minimal=lambda: c.minimal.script_async(LOT_LIRE, chemin, 3))
        print("lire_fichier %2d MiB par la page, moyenne par lot de 3 : %s ; minimal %s ; ratio %.2f"
              % (mio, resume(r["nous"]), resume(r["minimal"]), ratio(r["nous"], r["minimal"])))


def corps_bruts(c):
    """Raw bodies of 10 and 128 MiB, ours beside the bare window's (read to
    the end with the same asynchronous 1 MiB reads); the window process's
    peak resident memory above its level during the 128 MiB ones. (A Blob
    body, the only other body a fetch can post to the scheme without
    re-encoding, makes WebKitGTK 2.50's web process crash on a custom
    scheme.)"""
    etape("corps bruts")
    fenetres = {"nous": c.nous, "nue": c.minimal}
    pid = {"nous": enfants(c.nous.processus[1].pid)[0], "nue": enfants(c.minimal.processus[1].pid)[0]}
    pics = {k: [] for k in fenetres}

    def mesure(cote, mio):
        if mio < 100:
            return lambda: fenetres[cote].script_async(LOT_CORPS_BRUT, mio, 3)

        def gros():
            with PicMemoire(pid[cote]) as pic:
                t = fenetres[cote].script_async(LOT_CORPS_BRUT, mio, 1)
            pics[cote].append(pic.pic / 1024)
            return t
        return gros

    tailles = (10, 128) if c.gros else (10,)
    r = alterner(c.fois, **{"%s %d" % (cote, mio): mesure(cote, mio) for cote in fenetres for mio in tailles})
    print("corps brut par la page (sauvegarde_ajouter, session inconnue), %d tours alternés :" % c.fois)
    for cote, libelle in (("nous", "programme"), ("nue", "fenêtre nue")):
        print("  %-18s 10 MiB %s ; 128 MiB %s ; 128 MiB = %.2f × 12,8 fois 10 MiB ; pic mémoire 128 MiB %s" % (
            libelle, resume(r["%s 10" % cote]), resume(r.get("%s 128" % cote, [])),
            ratio(r.get("%s 128" % cote, []), [12.8 * x for x in r["%s 10" % cote]]), resume(pics[cote], "MiB", 0)))
    if c.gros:
        print("  128 MiB : programme / fenêtre nue %.2f" % ratio(r["nous 128"], r["nue 128"]))


def sauvegarde(c):
    if not c.gros:
        return
    etape("sauvegarde")
    zip_velquin = os.path.join(c.travail, "velquin.zip")
    export = os.path.join(c.travail, "export.bin")
    fenetre = enfants(c.nous.processus[1].pid)[0]
    pics = []

    def nous():
        if os.path.exists(zip_velquin):
            os.unlink(zip_velquin)
        with PicMemoire(fenetre) as pic:
            t = c.nous.script_async(SAUVEGARDE, 128, zip_velquin)
        pics.append(pic.pic / 1024)
        if not os.path.exists(export):
            with open(export, "wb") as f:
                subprocess.run(["unzip", "-p", zip_velquin, "export.bin"], stdout=f, check=True)
        return t

    def zip6():
        sortie = os.path.join(c.travail, "infozip.zip")
        if os.path.exists(sortie):
            os.unlink(sortie)
        debut = time.monotonic()
        subprocess.run(["zip", "-6", "-q", "-j", sortie, export], check=True)
        return (time.monotonic() - debut) * 1000

    def pigz6():
        debut = time.monotonic()
        with open(os.devnull, "wb") as nul:
            subprocess.run(["pigz", "-6", "-c", export], stdout=nul, check=True)
        return (time.monotonic() - debut) * 1000

    fenetre_nue = enfants(c.minimal.processus[1].pid)[0]
    pics_nue = []

    def nue():
        with PicMemoire(fenetre_nue) as pic:
            t = c.minimal.script_async(SAUVEGARDE_NUE, 128)
        pics_nue.append(pic.pic / 1024)
        return t

    r = alterner(max(5, c.fois // 2), nous=nous, nue=nue, zip6=zip6, pigz6=pigz6)
    print("sauvegarde d'une entrée de 128 MiB par la page (Deflate 6) : %s ; zip -6 des mêmes octets %s ;"
          " pigz -6 %s ; vitesse %.2f × zip -6, %.2f × pigz -6" % (
              resume(r["nous"], "ms", 0), resume(r["zip6"], "ms", 0), resume(r["pigz6"], "ms", 0),
              ratio(r["zip6"], r["nous"]), ratio(r["pigz6"], r["nous"])))
    print("plancher : la fenêtre nue recevant les mêmes octets de la même façon (lus jusqu'au bout, sans"
          " compression) %s ; vitesse du plancher %.2f × pigz -6, %.2f × zip -6" % (
              resume(r["nue"], "ms", 0), ratio(r["pigz6"], r["nue"]), ratio(r["zip6"], r["nue"])))
    cote = [x / 1000 for x in traces(c.nous, r"velquin: ipc sauvegarde_ajouter reponse (\d+) us")[-len(r["nous"]):]]
    print("dont côté programme (arrivée de l'appel → réponse, compression comprise) : %s ; pigz -6 %.2f × plus"
          " rapide" % (resume(cote, "ms", 0), ratio(cote, r["pigz6"])))
    print("mémoire résidente de la fenêtre pendant l'entrée, au-dessus de son niveau d'avant : %s ;"
          " fenêtre nue %s" % (resume(pics, "MiB", 0), resume(pics_nue, "MiB", 0)))


def gros_json(c):
    if not c.gros:
        return
    etape("gros corps JSON")
    chemin = os.path.join(c.travail, "gros.bin")
    for _ in range(3):
        c.nous.script_async(GROS_JSON, chemin)
    fil = {k: traces(c.nous, r"velquin: ipc %s fil-fenetre (\d+) us" % k)[-3:]
           for k in ("ecrire_fichier", "journal_erreur")}
    print("fil de la fenêtre par appel (3 appels) : ecrire_fichier de 20 MiB %s ; journal_erreur de 200 MiB %s"
          % (resume([x / 1000 for x in fil["ecrire_fichier"]]), resume([x / 1000 for x in fil["journal_erreur"]])))


# ---- Measurements of fresh processes ----


def cpu_ms(pid):
    """Processor time (user and system) the process has used so far."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            champs = f.read().rsplit(")", 1)[1].split()
        return (int(champs[11]) + int(champs[12])) * 1000 / os.sysconf("SC_CLK_TCK")
    except OSError:
        return float("nan")


def demarrage_une_fois(programme, prefixe):
    """Runs a program alone under Xvfb: time from its launch (this script's
    clock, read just before starting it) to the first frame painted, the
    processor time the process used until then (steadier than the former on
    a loaded machine), and resident memory a second later (the process alone,
    and with WebKit's processes). None when the display failed it."""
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
        if peinture is None:
            return None
        cpu = cpu_ms(p.pid)
        time.sleep(1)
        rss = rss_kio(p.pid)
        return peinture - lancement * 1000, rss, rss + sum(rss_kio(e) for e in enfants(p.pid)), cpu
    finally:
        os.killpg(p.pid, signal.SIGTERM)
        p.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(dossier, ignore_errors=True)


def demarrage(c):
    etape("démarrage")
    cibles = {"nous": (os.path.join(c.build, "velquin"), "velquin"),
              "minimal": (os.path.join(c.build, "bench", "webkit_minimal"), "mini")}

    def une_fois(nom):
        for _ in range(3):
            r = demarrage_une_fois(*cibles[nom])
            if r is not None:
                return r
        return float("nan"), 0, 0, float("nan")

    r = alterner(c.fois, nous=lambda: une_fois("nous"), minimal=lambda: une_fois("minimal"))
    ms = {k: [x[0] for x in v] for k, v in r.items()}
    seul = {k: [x[1] / 1024 for x in v] for k, v in r.items()}
    total = {k: [x[2] / 1024 for x in v] for k, v in r.items()}
    cpu = {k: [x[3] for x in v] for k, v in r.items()}
    print("démarrage jusqu'à la première peinture (%d démarrages alternés) : %s ; minimal %s ; ratio %.2f"
          % (c.fois, resume(ms["nous"], "ms", 0), resume(ms["minimal"], "ms", 0), ratio(ms["nous"], ms["minimal"])))
    print("temps processeur du processus jusqu'à la première peinture : %s ; minimal %s ; ratio %.2f"
          % (resume(cpu["nous"], "ms", 0), resume(cpu["minimal"], "ms", 0), ratio(cpu["nous"], cpu["minimal"])))
    print("mémoire résidente 1 s après la première peinture, processus seul : %s ; minimal %s ; ratio %.2f"
          % (resume(seul["nous"], "MiB"), resume(seul["minimal"], "MiB"), ratio(seul["nous"], seul["minimal"])))
    print("mémoire résidente avec les processus de WebKit : %s ; minimal %s ; ratio %.2f"
          % (resume(total["nous"], "MiB"), resume(total["minimal"], "MiB"), ratio(total["nous"], total["minimal"])))


def dans_le_processus(c):
    base = json.loads(subprocess.run([os.path.join(c.build, "bench", "bench_dispatch")], capture_output=True,
                                     text=True, check=True).stdout)
    print("maintenant dans le processus : médiane %.4f ms, p99 %.4f ms ; corps brut 10 MiB (%s) : médiane %.1f ms"
          % (base["maintenant_mediane_ms"], base["maintenant_p99_ms"], base["brut_commande"],
             base["brut_10mio_mediane_ms"]))


# Measurements in the two windows, then those of fresh processes.
MESURES_FENETRES = [aller_retour, lire_fichier, corps_bruts, sauvegarde, gros_json]
MESURES_PROCESSUS = [demarrage, dans_le_processus]


def main():
    args = sys.argv[1:]
    fois = 7
    if "--fois" in args:
        i = args.index("--fois")
        fois = max(5, int(args[i + 1]))
        del args[i:i + 2]
    seulement = None
    if "--seulement" in args:
        i = args.index("--seulement")
        seulement = set(args[i + 1].split(","))
        del args[i:i + 2]
    build = os.path.abspath(args[0] if args and not args[0].startswith("-") else "build")
    c = Contexte(build, "--sans-gros" not in args, fois)

    def choisies(mesures):
        return [m for m in mesures if seulement is None or m.__name__ in seulement]

    try:
        c.ouvrir()
        for mesure in choisies(MESURES_FENETRES):
            mesure(c)
        c.fermer()
        for mesure in choisies(MESURES_PROCESSUS):
            mesure(c)
    finally:
        c.fermer()
        c.effacer()
    print("commande : dbus-run-session -- python3 bench/bench_fenetre.py build")


if __name__ == "__main__":
    main()
