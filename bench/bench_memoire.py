"""Resident memory of the window's process given back after large calls,
through the real web view: its level before, then a few seconds after, a raw
body of 128 MiB (`sauvegarde_ajouter`, unknown session), a 20 MiB
`ecrire_fichier` and a 20 MiB `mail_lire` (Dovecot, aiosmtpd and
gnome-keyring on loopback), each call made three times; and the raw-body
transport's time at 10 and 128 MiB (medians, with min and max), whose ratio
tells whether it stays linear.
   tests/mail/lancer.sh python3 bench/bench_memoire.py build [python with aiosmtpd, /usr/bin/python3]"""

import email.mime.application
import email.mime.multipart
import email.mime.text
import imaplib
import os
import ssl
import statistics
import subprocess
import sys
import time

ICI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(ICI, "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(ICI, "..", "tests", "mail"))
from webdriver import ouvrir_session  # noqa: E402
from serveurs import Fixtures  # noqa: E402

REPOS_S = 3
FOIS = 3

APPELER = """
window.velquin.invoke(arguments[0], arguments[1])
  .then(v => done({ok: true}), e => done({err: String(e)}));
"""

CORPS_BRUT = """
const mio = arguments[0];
const octets = new Uint8Array(mio * 1024 * 1024).fill(0x5a);
(async () => {
  const a = performance.now();
  await window.velquin.invoke('sauvegarde_ajouter', octets, {headers: {id: 'inconnue', nom: 'd.bin'}})
    .catch(() => {});
  done(performance.now() - a);
})();
"""

ECRIRE = """
const chemin = arguments[0], kio = arguments[1];
const bloc = new Uint8Array(3 * 1024);
for (let i = 0; i < bloc.length; i++) bloc[i] = (i * 7) & 255;
const base64 = btoa(String.fromCharCode(...bloc)).repeat(kio / 4);
window.velquin.invoke('ecrire_fichier', {chemin, base64}).then(() => done(true), e => done(String(e)));
"""


def enfants(pid):
    r = subprocess.run(["ps", "-o", "pid=", "--ppid", str(pid)], capture_output=True, text=True)
    return [int(x) for x in r.stdout.split()]


def rss_mio(pid):
    with open("/proc/%d/status" % pid) as f:
        for ligne in f:
            if ligne.startswith("VmRSS:"):
                return int(ligne.split()[1]) / 1024
    return float("nan")


def processus_programme(session, programme):
    """The program's pid: the driver's child running it."""
    for p in session.processus:
        for e in enfants(p.pid):
            try:
                if os.path.realpath("/proc/%d/exe" % e) == os.path.realpath(programme):
                    return e
            except OSError:
                pass
    raise RuntimeError("processus du programme introuvable")


def mail_de(mio):
    m = email.mime.multipart.MIMEMultipart()
    m["Subject"] = "Gros mail"
    m["From"] = "a@exemple.test"
    m["To"] = "b@exemple.test"
    m.attach(email.mime.text.MIMEText("Bonjour", "plain", "utf-8"))
    m.attach(email.mime.application.MIMEApplication(os.urandom(mio * 1024 * 1024 * 3 // 4), Name="piece.bin"))
    return m.as_bytes()


def deposer(f, u, octets):
    m = imaplib.IMAP4_SSL("127.0.0.1", f.dovecot.port, ssl_context=ssl.create_default_context(cafile=f.ca))
    try:
        m.login(u.nom, u.mot_de_passe)
        typ, donnees = m.append("INBOX", "", None, octets)
        return int(donnees[0].split(b"APPENDUID ")[1].split(b"]")[0].split()[1])
    finally:
        m.logout()


def ecart(pid, appel):
    """Resident memory a few seconds after the call, less its level before."""
    avant = rss_mio(pid)
    r = appel()
    time.sleep(REPOS_S)
    return rss_mio(pid) - avant, r


def resume(valeurs, unite):
    return "médiane %.1f %s (min %.1f, max %.1f)" % (statistics.median(valeurs), unite, min(valeurs), max(valeurs))


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    python_smtp = sys.argv[2] if len(sys.argv) > 2 else "/usr/bin/python3"
    programme = os.path.join(build, "velquin")
    f = Fixtures(python_smtp)
    s = None
    try:
        f.trousseau()
        u = f.dovecot.nouvel_utilisateur("memoire")
        smtp = f.smtp([u])
        uid = deposer(f, u, mail_de(20))
        s = ouvrir_session(programme, {"SSL_CERT_FILE": f.ca})
        pid = processus_programme(s, programme)
        reglage = {"email": u.nom, "nom": "Moi", "imap_hote": "127.0.0.1", "imap_port": f.dovecot.port,
                   "smtp_hote": "localhost", "smtp_port": smtp.port, "mot_de_passe": u.mot_de_passe}
        r = s.script_async(APPELER, "mail_brancher", {"entreprise": "bench", "reglage": reglage})
        if r != {"ok": True}:
            raise RuntimeError("mail_brancher: %r" % (r,))
        chemin = os.path.join(s.home, "gros.bin")
        lire = {"entreprise": "bench", "dossier": "INBOX", "uid": uid}
        # Warm-up: every path once, small, so that the level before counts
        # what any first call sets up.
        s.script_async(CORPS_BRUT, 1)
        s.script_async(ECRIRE, chemin, 64)
        s.script_async(APPELER, "mail_lire", lire)
        time.sleep(REPOS_S)
        debut = rss_mio(pid)

        mesures = {
            "corps brut de 128 MiB": lambda: s.script_async(CORPS_BRUT, 128),
            "ecrire_fichier de 20 MiB": lambda: s.script_async(ECRIRE, chemin, 20 * 1024),
            "mail_lire de 20 MiB": lambda: s.script_async(APPELER, "mail_lire", lire),
        }
        ecarts = {nom: [] for nom in mesures}
        for _ in range(FOIS):
            for nom, appel in mesures.items():
                d, r = ecart(pid, appel)
                if isinstance(r, str) or (isinstance(r, dict) and "err" in r):
                    raise RuntimeError("%s: %r" % (nom, r))
                ecarts[nom].append(d)

        # The raw-body transport, 10 and 128 MiB interleaved.
        temps = {10: [], 128: []}
        for _ in range(5):
            for mio in temps:
                temps[mio].append(s.script_async(CORPS_BRUT, mio))
        time.sleep(REPOS_S)
        fin = rss_mio(pid)
    finally:
        if s is not None:
            s.fermer()
        f.fermer()

    print("mémoire résidente du programme avant les gros appels : %.1f MiB ; %d s après les dix corps bruts chronométrés : %.1f MiB" % (debut, REPOS_S, fin))
    for nom, v in ecarts.items():
        print("%s : écart %d s après l'appel, %s (but ≤ +16 MiB)" % (nom, REPOS_S, resume(v, "MiB")))
    m10, m128 = statistics.median(temps[10]), statistics.median(temps[128])
    print("corps brut 10 MiB : %s ; 128 MiB : %s ; 128 MiB = %.2f × 12,8 fois 10 MiB (but ≤ 1,2)"
          % (resume(temps[10], "ms"), resume(temps[128], "ms"), m128 / (12.8 * m10)))
    print("commande : tests/mail/lancer.sh python3 bench/bench_memoire.py build")


if __name__ == "__main__":
    main()
