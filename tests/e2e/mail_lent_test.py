"""End to end: mail calls held by a silent IMAP server hold no thread that the
other asynchronous commands need, and all end together when it closes.
   lancer.sh python3 mail_lent_test.py <build/velquin> <python with aiosmtpd>"""

import json
import os
import signal
import subprocess
import sys
import time

ICI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, ICI)
from mail_fenetre import FenetreMail, principal  # noqa: E402

# More than the task pool's threads on most machines, within the blocking pool's.
LENTS = 24

LANCER_LENTS = """
window.lents = [];
for (let i = 0; i < arguments[0]; i++) {
  window.lents.push(null);
  window.velquin.invoke("mail_dossiers", {entreprise: "acme"})
    .then(v => ({ok: v}), e => ({err: String(e)}))
    .then(r => { window.lents[i] = r; });
}
done(true);
"""

RAPIDE = """
const debut = performance.now();
window.velquin.invoke("sauvegarde_annuler", {id: "inconnu"})
  .then(v => ({ok: v}), e => ({err: String(e)}))
  .then(r => done({r: r, ms: performance.now() - debut,
                   finis: window.lents.filter(x => x !== null).length}));
"""

FINIS = "return window.lents;"


class MailLentParLaFenetre(FenetreMail):
    PREFIXE = "lent"
    ENTREPRISE = "acme"

    def serveur_muet(self):
        """The scripted IMAP server: every connection accepted, TLS set up,
        then nothing said. Answers the process and its log."""
        dossier = os.path.join(self.f.dossier, "muet")
        os.makedirs(dossier)
        scenario = os.path.join(dossier, "scenario.json")
        with open(scenario, "w") as f:
            json.dump({"plusieurs": True, "accueil": None, "cert": self.f.cert, "key": self.f.cle}, f)
        journal = os.path.join(dossier, "journal")
        p = subprocess.Popen([sys.executable, os.path.join(ICI, "..", "mail", "imap_scripte.py"), scenario, journal],
                             stdout=subprocess.PIPE, start_new_session=True)
        self.addCleanup(lambda: (p.poll() is None and p.kill(), p.wait(), p.stdout.close()))
        port = int(p.stdout.readline())
        return p, port, journal

    def test_serveur_muet(self):
        serveur, port, journal = self.serveur_muet()
        fichier = os.path.join(self.s.home, ".local", "share", "fr.pelmora.app", "mail-acme.json")
        with open(fichier, encoding="utf-8") as f:
            compte = json.load(f)
        compte["imap_port"] = port
        with open(fichier, "w", encoding="utf-8") as f:
            json.dump(compte, f, indent=2)

        self.assertTrue(self.s.script_async(LANCER_LENTS, LENTS))
        # Every call reaches the server at once: none waits for a free thread.
        fin = time.time() + 30
        connexions = 0
        while time.time() < fin and connexions < LENTS:
            time.sleep(0.1)
            with open(journal, "rb") as f:
                connexions = f.read().count(b"CONNEXION\n")
        self.assertEqual(connexions, LENTS)

        # A quick asynchronous command still answers at once.
        r = self.s.script_async(RAPIDE)
        self.assertEqual(r["r"], {"ok": None})
        self.assertLess(r["ms"], 1000)
        self.assertEqual(r["finis"], 0)
        self.assertEqual(self.s.script(FINIS), [None] * LENTS)

        # The server closes: every call ends then, with the same error.
        os.killpg(serveur.pid, signal.SIGTERM)
        serveur.wait()
        fin = time.time() + 20
        lents = self.s.script(FINIS)
        while time.time() < fin and None in lents:
            time.sleep(0.1)
            lents = self.s.script(FINIS)
        self.assertNotIn(None, lents)
        self.assertTrue(all("err" in x for x in lents), lents)
        self.assertEqual(len({x["err"] for x in lents}), 1, lents)


if __name__ == "__main__":
    principal()
