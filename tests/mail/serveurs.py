"""The mail fixtures for Python tests (end-to-end, benchmarks): the test
certificate authority, Dovecot over implicit TLS, the aiosmtpd server, and
gnome-keyring on the current D-Bus session. The C++ tests use serveurs.hpp;
both start the same servers the same way.

    with Fixtures(python_smtp) as f:
        u = f.dovecot.nouvel_utilisateur()
        smtp = f.smtp(utilisateurs=[u])
        f.trousseau()            # needs a D-Bus session (run under lancer.sh)
        env = {"SSL_CERT_FILE": f.ca}
"""

import ctypes
import os
import pwd
import shutil
import signal
import socket
import subprocess
import tempfile
import time

ICI = os.path.dirname(os.path.abspath(__file__))


def _lier_au_parent():
    os.setpgid(0, 0)
    try:
        ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except Exception:
        pass


def _noter(pid):
    d = os.environ.get("VELQUIN_MAIL_PIDS")
    if d:
        with open(os.path.join(d, "%d.pid" % pid), "w") as f:
            f.write("%d\n" % pid)


def _arreter(p):
    if p is None or p.poll() is not None:
        return
    try:
        os.killpg(p.pid, signal.SIGTERM)
    except OSError:
        p.terminate()
    try:
        p.wait(10)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()


def port_libre():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def _ecoute(port):
    try:
        socket.create_connection(("127.0.0.1", port), 1).close()
        return True
    except OSError:
        return False


class Utilisateur:
    def __init__(self, nom, mot_de_passe):
        self.nom = nom
        self.mot_de_passe = mot_de_passe


class Dovecot:
    """Same settings as the C++ fixture: passwd-file users (one file each),
    special-use folders, no delay after failed logins."""

    def __init__(self, dossier, cert, cle):
        self.dossier = dossier
        self.compteur = 0
        os.makedirs(dossier, mode=0o755)
        os.makedirs(os.path.join(dossier, "boites"))
        os.makedirs(os.path.join(dossier, "utilisateurs"))
        nul = pwd.getpwnam("dovenull")
        os.chown(os.path.join(dossier, "boites"), nul.pw_uid, nul.pw_gid)
        self.port = port_libre()
        conf = os.path.join(dossier, "dovecot.conf")
        with open(conf, "w") as f:
            f.write(self._config(cert, cle))
        self.processus = subprocess.Popen(["dovecot", "-F", "-c", conf], preexec_fn=_lier_au_parent)
        _noter(self.processus.pid)
        fin = time.time() + 15
        while not _ecoute(self.port):
            if time.time() > fin or self.processus.poll() is not None:
                self.arreter()
                raise RuntimeError("Dovecot n'a pas démarré")
            time.sleep(0.01)

    def _config(self, cert, cle):
        d = self.dossier
        boites = "".join("  mailbox %s {\n    special_use = \\%s\n    auto = subscribe\n  }\n" % (n, n)
                         for n in ("Sent", "Trash", "Drafts", "Junk", "Archive"))
        return f"""base_dir = {d}/run
state_dir = {d}/etat
log_path = {d}/dovecot.log
protocols = imap
listen = 127.0.0.1
ssl = required
ssl_cert = <{cert}
ssl_key = <{cle}
ssl_dh = </usr/share/dovecot/dh.pem
ssl_min_protocol = TLSv1.2
first_valid_uid = 1
first_valid_gid = 1
auth_mechanisms = plain login
auth_failure_delay = 0
mail_location = maildir:~/Maildir
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {d}/utilisateurs/%u
}}
userdb {{
  driver = static
  args = uid=dovenull gid=dovenull home={d}/boites/%u
}}
namespace inbox {{
  inbox = yes
  separator = /
{boites}}}
service imap-login {{
  inet_listener imap {{
    port = 0
  }}
  inet_listener imaps {{
    port = {self.port}
    ssl = yes
  }}
}}
service anvil {{
  unix_listener anvil-auth-penalty {{
    mode = 0
  }}
}}
"""

    def nouvel_utilisateur(self, prefixe="boite"):
        self.compteur += 1
        u = Utilisateur("%s%d-%d@exemple.test" % (prefixe, self.compteur, os.getpid()),
                        "mdp%dabcdefgh" % self.compteur)
        with open(os.path.join(self.dossier, "utilisateurs", u.nom), "w") as f:
            f.write("%s:{PLAIN}%s::::::\n" % (u.nom, u.mot_de_passe))
        return u

    def journal(self):
        try:
            with open(os.path.join(self.dossier, "dovecot.log")) as f:
                return f.read()
        except OSError:
            return ""

    def arreter(self):
        _arreter(self.processus)


class Smtp:
    """smtp_serveur.py on a free port (STARTTLS) or on 465 (implicit TLS)."""

    def __init__(self, python, dossier, cert, cle, utilisateurs, options=()):
        self.dossier = dossier
        args = [python, os.path.join(ICI, "smtp_serveur.py"), "--dossier", dossier, "--cert", cert, "--cle", cle]
        for u in utilisateurs:
            args += ["--utilisateur", u.nom, "--mot-de-passe", u.mot_de_passe]
        args += list(options)
        self.processus = subprocess.Popen(args, stdout=subprocess.PIPE, preexec_fn=_lier_au_parent,
                                          env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
        _noter(self.processus.pid)
        ligne = self.processus.stdout.readline().decode().strip()
        if not ligne.startswith("PORT "):
            self.arreter()
            raise RuntimeError("le serveur SMTP n'a pas démarré : " + ligne)
        self.port = int(ligne[5:])

    def journal(self):
        try:
            with open(os.path.join(self.dossier, "journal.txt")) as f:
                return f.read().splitlines()
        except OSError:
            return []

    def arreter(self):
        _arreter(self.processus)


class Fixtures:
    def __init__(self, python_smtp):
        self.python = python_smtp
        self.dossier = tempfile.mkdtemp(prefix="velquin-mail-py-")
        os.chmod(self.dossier, 0o755)
        self.serveurs = []
        try:
            certs = os.path.join(self.dossier, "certs")
            subprocess.run(["sh", os.path.join(ICI, "certificats.sh"), certs], check=True)
            self.ca = os.path.join(certs, "ca.pem")
            self.cert = os.path.join(certs, "serveur.pem")
            self.cle = os.path.join(certs, "serveur.key")
            self.dovecot = Dovecot(os.path.join(self.dossier, "dovecot"), self.cert, self.cle)
            self.serveurs.append(self.dovecot)
        except BaseException:
            self.fermer()
            raise
        self.dossier_trousseau = None

    def smtp(self, utilisateurs, options=()):
        d = tempfile.mkdtemp(prefix="smtp-", dir=self.dossier)
        s = Smtp(self.python, d, self.cert, self.cle, utilisateurs, options)
        self.serveurs.append(s)
        return s

    def trousseau(self, mot_de_passe="trousseau-de-test"):
        """gnome-keyring on the current D-Bus session, unlocked."""
        if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
            raise RuntimeError("pas de session D-Bus : lancer sous tests/mail/lancer.sh")
        self.dossier_trousseau = os.path.join(self.dossier, "trousseau")
        os.makedirs(os.path.join(self.dossier_trousseau, "run"), mode=0o700)
        env = dict(os.environ, HOME=self.dossier_trousseau,
                   XDG_DATA_HOME=os.path.join(self.dossier_trousseau, ".local", "share"),
                   XDG_RUNTIME_DIR=os.path.join(self.dossier_trousseau, "run"))
        subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"], input=mot_de_passe.encode(),
                       env=env, check=True, stdout=subprocess.DEVNULL)
        fin = time.time() + 10
        while time.time() < fin:
            r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                                "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"],
                               capture_output=True, text=True)
            if "boolean true" in r.stdout:
                return self.dossier_trousseau
            time.sleep(0.02)
        raise RuntimeError("le Secret Service n'est pas apparu")

    @staticmethod
    def chercher_secret(compte, service="Pelmora mail"):
        r = subprocess.run(["secret-tool", "lookup", "service", service, "account", compte], capture_output=True)
        return r.stdout.decode() if r.returncode == 0 else None

    def fermer(self):
        for s in reversed(self.serveurs):
            s.arreter()
        shutil.rmtree(self.dossier, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.fermer()
