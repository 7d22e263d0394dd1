"""Benchmarks through the real web view, beside the in-process dispatch cost
measured in the same run: `maintenant` round trip (median, p99 over 1000
calls), a 10 MiB raw body into a raw-body command, start-up time to the first
painted page, resident memory after start-up.
   dbus-run-session -- python3 bench/bench_fenetre.py build"""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import sys
import time

ICI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(ICI, "..", "tests", "e2e"))
from webdriver import Session, lancer_xvfb  # noqa: E402

LATENCE = """
const n = arguments[0], t = [];
(async () => {
  for (let i = 0; i < 50; i++) await window.velquin.invoke('maintenant');
  for (let i = 0; i < n; i++) {
    const a = performance.now();
    await window.velquin.invoke('maintenant');
    t.push(performance.now() - a);
  }
  done(t);
})();
"""

BRUT = """
const octets = new Uint8Array(10 * 1024 * 1024).fill(0x5a), t = [];
(async () => {
  const sauvegarde = await window.velquin.invoke('sauvegarde_dossier', {slug: 'bench'}).then(() => true, () => false);
  for (let i = 0; i < 5; i++) {
    let entetes = {};
    let id = null;
    if (sauvegarde) {
      id = await window.velquin.invoke('sauvegarde_ouvrir', {slug: 'bench', nom: 'b.zip', chemin: arguments[0]});
      entetes = {id, nom: 'donnees.bin', compresser: 'false'};
    }
    const a = performance.now();
    await window.velquin.invoke(sauvegarde ? 'sauvegarde_ajouter' : 'ecrire_fichier', octets, {headers: entetes})
      .catch(() => {});
    t.push(performance.now() - a);
    if (id) await window.velquin.invoke('sauvegarde_annuler', {id});
  }
  done({commande: sauvegarde ? 'sauvegarde_ajouter' : 'ecrire_fichier', t});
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


def debut_processus(pid):
    """Start time of a process, in seconds since 1970."""
    with open("/proc/%d/stat" % pid) as f:
        champs = f.read().rsplit(")", 1)[1].split()
    tics = int(champs[19])
    with open("/proc/stat") as f:
        boot = next(int(l.split()[1]) for l in f if l.startswith("btime"))
    return boot + tics / os.sysconf("SC_CLK_TCK")


def demarrage(programme):
    """Runs the program alone under Xvfb (no automation): time from the
    process start to the first frame painted, and resident memory then."""
    xvfb, affichage = lancer_xvfb()
    dossier = tempfile.mkdtemp(prefix="velquin-bench-")
    env = dict(os.environ, DISPLAY=affichage, HOME=dossier, GDK_BACKEND="x11", NO_AT_BRIDGE="1",
               XDG_DATA_HOME=os.path.join(dossier, "donnees"), VELQUIN_TRACE_DEMARRAGE="1")
    p = subprocess.Popen([programme], env=env, stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        peinture = None
        for ligne in p.stderr:
            if ligne.startswith("velquin: premiere peinture"):
                peinture = float(ligne.split()[-1])
                break
        ms = (peinture / 1000 - debut_processus(p.pid)) * 1000 if peinture else float("nan")
        time.sleep(1)
        rss = rss_kio(p.pid)
        total = rss + sum(rss_kio(e) for e in enfants(p.pid))
        return ms, rss, total
    finally:
        for q in (p, xvfb):
            os.killpg(q.pid, signal.SIGTERM)
            q.wait()
        shutil.rmtree(dossier, ignore_errors=True)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    base = json.loads(subprocess.run([os.path.join(build, "bench", "bench_dispatch")], capture_output=True,
                                     text=True, check=True).stdout)
    s = Session(os.path.join(build, "velquin"))
    try:
        s.attendre_page(60)
        t = s.script_async(LATENCE, 1000)
        brut = s.script_async(BRUT, os.path.join(s.home, "b.zip"))
    finally:
        s.fermer()

    demarrage_ms, rss_programme, rss_total = demarrage(os.path.join(build, "velquin"))
    mib = 10.0
    m = centile(brut["t"], 0.5)
    print("maintenant aller-retour par la page : médiane %.3f ms, p99 %.3f ms, moyenne %.3f ms (1000 appels ;"
          " l'horloge de la page est au milliseconde)" % (centile(t, 0.5), centile(t, 0.99), sum(t) / len(t)))
    print("maintenant dans le processus        : médiane %.4f ms, p99 %.4f ms"
          % (base["maintenant_mediane_ms"], base["maintenant_p99_ms"]))
    print("corps brut 10 MiB par la page (%s) : médiane %.1f ms, %.0f MiB/s"
          % (brut["commande"], m, mib / (m / 1000)))
    print("corps brut 10 MiB dans le processus (%s) : médiane %.1f ms, %.0f MiB/s"
          % (base["brut_commande"], base["brut_10mio_mediane_ms"], mib / (base["brut_10mio_mediane_ms"] / 1000)))
    print("démarrage jusqu'à la première peinture : %.0f ms" % demarrage_ms)
    print("mémoire résidente après démarrage : programme %.1f MiB, avec ses processus WebKit %.1f MiB"
          % (rss_programme / 1024, rss_total / 1024))
    print("commande : dbus-run-session -- python3 bench/bench_fenetre.py build")


if __name__ == "__main__":
    main()
