"""What the mail tests through the real window share: Dovecot, an aiosmtpd
server and gnome-keyring on loopback, one program window for a whole test
class, calls into the bridge, and a direct IMAP view of the mailbox.

A test file subclasses FenetreMail and ends with `principal()`; it runs as
   lancer.sh python3 <test>.py <build/velquin> <python with aiosmtpd>"""

import imaplib
import os
import ssl
import sys
import unittest

ICI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, ICI)
sys.path.insert(0, os.path.join(ICI, "..", "mail"))
from webdriver import ouvrir_session  # noqa: E402
from serveurs import Fixtures  # noqa: E402

PROGRAMME = None
PYTHON_SMTP = None

APPELER = """
window.velquin.invoke(arguments[0], arguments[1])
  .then(v => done({ok: v}), e => done({err: e}));
"""

# WebDriver does not keep the order of an object's keys: the page reads them,
# for each path given (a list of keys and indexes into the answer).
CLES = """
const chemins = arguments[2];
window.velquin.invoke(arguments[0], arguments[1])
  .then(v => done(chemins.map(c => Object.keys(c.reduce((o, k) => o[k], v)))), e => done(String(e)));
"""


class FenetreMail(unittest.TestCase):
    """One window, one mailbox user and one SMTP server for the tests of a
    class. With ENTREPRISE set, the mailbox is plugged in under that key at
    start, and calls that name no `entreprise` use it."""

    PREFIXE = "boite"
    ENTREPRISE = None

    @classmethod
    def setUpClass(cls):
        cls.f = Fixtures(PYTHON_SMTP)
        cls.s = None
        try:
            cls.f.trousseau()
            cls.u = cls.f.dovecot.nouvel_utilisateur(cls.PREFIXE)
            cls.smtp = cls.f.smtp([cls.u])
            cls.s = ouvrir_session(PROGRAMME, {"SSL_CERT_FILE": cls.f.ca})
            if cls.ENTREPRISE is not None:
                r = cls.s.script_async(APPELER, "mail_brancher", {"entreprise": cls.ENTREPRISE,
                                                                  "reglage": cls.reglage()})
                if r != {"ok": None}:
                    raise RuntimeError("mail_brancher: %r" % (r,))
        except BaseException:
            if cls.s is not None:
                cls.s.journal()
                cls.s.fermer()
            cls.f.fermer()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.s.fermer()
        cls.f.fermer()

    @classmethod
    def reglage(cls, **autres):
        """The mailbox's settings, its password in groups of four as an
        application password is shown."""
        mdp = cls.u.mot_de_passe
        r = {"email": cls.u.nom, "nom": "Moi", "imap_hote": "127.0.0.1", "imap_port": cls.f.dovecot.port,
             "smtp_hote": "localhost", "smtp_port": cls.smtp.port,
             "mot_de_passe": " ".join(mdp[i:i + 4] for i in range(0, len(mdp), 4))}
        r.update(autres)
        return r

    def _arguments(self, args):
        if self.ENTREPRISE is not None and "entreprise" not in args:
            return dict(args, entreprise=self.ENTREPRISE)
        return args

    def appeler(self, commande, args):
        """{"ok": answer} or {"err": error}."""
        return self.s.script_async(APPELER, commande, self._arguments(args))

    def cles(self, commande, args, *chemins):
        """The keys, in order, of the objects at `chemins` in the answer."""
        return self.s.script_async(CLES, commande, self._arguments(args), list(chemins))

    # The mailbox as the server holds it.

    def imap(self):
        contexte = ssl.create_default_context(cafile=self.f.ca)
        m = imaplib.IMAP4_SSL("127.0.0.1", self.f.dovecot.port, ssl_context=contexte)
        m.login(self.u.nom, self.u.mot_de_passe)
        return m

    def creer(self, dossier):
        m = self.imap()
        try:
            self.assertEqual(m.create('"%s"' % dossier)[0], "OK")
        finally:
            m.logout()

    def ajouter(self, dossier, octets, drapeaux="", date=None):
        """Answers the new mail's UID. `date`: the internal date, as
        "14-Nov-2023 22:13:20 +0000"."""
        m = self.imap()
        try:
            typ, donnees = m.append('"%s"' % dossier, drapeaux, date and '"%s"' % date, octets)
            self.assertEqual(typ, "OK", donnees)
            return int(donnees[0].split(b"APPENDUID ")[1].split(b"]")[0].split()[1])
        finally:
            m.logout()

    def drapeaux(self, dossier):
        """{uid: [flag, ...]} of every mail of the folder."""
        m = self.imap()
        try:
            m.select('"%s"' % dossier, readonly=True)
            typ, donnees = m.uid("FETCH", "1:*", "(UID FLAGS)")
            r = {}
            for ligne in donnees:
                if ligne:
                    t = ligne.decode()
                    r[int(t.split("UID ")[1].split()[0].rstrip(")"))] = t.split("FLAGS (")[1].split(")")[0].split()
            return r
        finally:
            m.logout()


def principal():
    """Reads the program and the SMTP server's Python from the command line,
    then runs the calling file's tests."""
    global PROGRAMME, PYTHON_SMTP
    PROGRAMME = os.path.abspath(sys.argv.pop(1))
    PYTHON_SMTP = sys.argv.pop(1)
    unittest.main(module="__main__", verbosity=2)
