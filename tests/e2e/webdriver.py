"""A small WebDriver client (standard library only) and the set-up that runs
the real program under Xvfb through WebKitWebDriver."""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request


def _lier_au_parent():
    """In the child: dies with this script, even when it is killed (the
    program under test then loses its display and ends too)."""
    os.setsid()
    try:
        import ctypes
        ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except Exception:
        pass


def port_libre():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def attendre(lire, delai, pret=bool, pause=0.2):
    """Calls `lire` every `pause` seconds until `pret` holds for its value or
    `delai` seconds have passed; answers the last value read (the last read
    is made at or after the deadline when the value never got ready)."""
    fin = time.time() + delai
    while True:
        valeur = lire()
        if pret(valeur) or time.time() >= fin:
            return valeur
        time.sleep(pause)


def attendre_port(port, delai=60):
    def ecoute():
        try:
            socket.create_connection(("127.0.0.1", port), 1).close()
            return True
        except OSError:
            return False

    if not attendre(ecoute, delai, pause=0.1):
        raise RuntimeError("WebKitWebDriver n'écoute pas sur le port %d" % port)


def lancer_xvfb():
    """Xvfb on a display number it picks itself; it dies with this script.
    Answers the process and the display name (":N")."""
    lecture, ecriture = os.pipe()
    try:
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(ecriture), "-screen", "0", "1920x1200x24", "-nolisten", "tcp"],
            pass_fds=[ecriture], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=_lier_au_parent)
    finally:
        os.close(ecriture)
    # Xvfb writes the number, then a newline, then closes its end: read to
    # the end, as closing ours early makes its last write fail and Xvfb quit.
    lu = b""
    try:
        while True:
            bloc = os.read(lecture, 32)
            if not bloc:
                break
            lu += bloc
    finally:
        os.close(lecture)
    affichage = lu.decode().strip()
    if not affichage:
        xvfb.kill()
        xvfb.wait()
        raise RuntimeError("Xvfb n'a pas démarré")
    return xvfb, ":" + affichage


class ErreurWebDriver(Exception):
    pass


class Session:
    """The program started by WebKitWebDriver, with a temporary home folder."""

    def __init__(self, programme, env_programme=None):
        self.dossier = tempfile.mkdtemp(prefix="velquin-e2e-")
        self.home = os.path.join(self.dossier, "home")
        execution = os.path.join(self.dossier, "run")
        os.makedirs(self.home)
        os.makedirs(execution, mode=0o700)
        self.processus = []
        self.id = None
        try:
            self._demarrer(programme, execution, env_programme or {})
        except BaseException:
            self.journal()
            self.fermer()
            raise

    def _demarrer(self, programme, execution, env_programme):
        xvfb, self.affichage = lancer_xvfb()
        self.processus.append(xvfb)
        env = dict(os.environ)
        env.update({
            "DISPLAY": self.affichage,
            "GDK_BACKEND": "x11",
            "HOME": self.home,
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": execution,
            "NO_AT_BRIDGE": "1",
        })
        env.pop("XDG_DOCUMENTS_DIR", None)
        env.update(env_programme)
        self.port = port_libre()
        self.journal_pilote = open(os.path.join(self.dossier, "pilote.log"), "w")
        pilote = subprocess.Popen(["WebKitWebDriver", "--port=%d" % self.port], env=env,
                                  stdout=self.journal_pilote, stderr=subprocess.STDOUT, preexec_fn=_lier_au_parent)
        self.processus.append(pilote)
        attendre_port(self.port)
        options = {"binary": programme, "args": ["--automation"]}
        rep = self.requete("POST", "/session", {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": options}}})
        self.id = rep["sessionId"]
        self.requete("POST", self._s("/timeouts"), {"script": 120000, "pageLoad": 120000})

    def attendre_page(self, delai):
        """Waits until the entry page is up (it shows the version the bridge
        answered)."""
        if not attendre(lambda: self.script("return document.body && document.body.dataset.pret") == "1", delai):
            raise RuntimeError("la page d'entrée ne s'est pas affichée")

    def _s(self, chemin):
        return "/session/%s%s" % (self.id, chemin)

    def requete(self, methode, chemin, corps=None, delai=150):
        donnees = None if corps is None else json.dumps(corps).encode()
        rq = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, chemin), data=donnees, method=methode,
                                    headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(rq, timeout=delai) as f:
                return json.load(f)["value"]
        except urllib.error.HTTPError as e:
            valeur = json.load(e).get("value", {})
            raise ErreurWebDriver("%s %s: %s" % (methode, chemin, valeur))

    def aller(self, url):
        self.requete("POST", self._s("/url"), {"url": url})

    def url(self):
        return self.requete("GET", self._s("/url"))

    def titre(self):
        return self.requete("GET", self._s("/title"))

    def script(self, source, *args):
        return self.requete("POST", self._s("/execute/sync"), {"script": source, "args": list(args)})

    def script_async(self, source, *args):
        """`source` ends by calling done(value)."""
        corps = "const done = arguments[arguments.length - 1];\n" + source
        return self.requete("POST", self._s("/execute/async"), {"script": corps, "args": list(args)})

    def cadre(self, index):
        """Switches to a frame of the page, or back to the top with None."""
        self.requete("POST", self._s("/frame"), {"id": index})

    def rect_fenetre(self, **rect):
        if rect:
            return self.requete("POST", self._s("/window/rect"), rect)
        return self.requete("GET", self._s("/window/rect"))

    def journal(self):
        """Prints the driver's and the program's output (diagnostics)."""
        try:
            self.journal_pilote.flush()
            with open(self.journal_pilote.name, errors="replace") as f:
                sys.stderr.write("--- WebKitWebDriver et programme ---\n" + f.read()[-20000:] + "\n")
        except Exception:
            pass

    def fermer(self):
        if self.id is not None:
            try:
                self.requete("DELETE", self._s(""), delai=30)
            except Exception:
                pass
            self.id = None
        for p in reversed(self.processus):
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except (ProcessLookupError, PermissionError):
                pass
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
        self.processus = []
        if getattr(self, "journal_pilote", None):
            self.journal_pilote.close()
        shutil.rmtree(self.dossier, ignore_errors=True)
