"""End to end: the mailbox commands through the real window, against
Dovecot, an aiosmtpd server and gnome-keyring on loopback.
   lancer.sh python3 mail_test.py <build/velquin> <python with aiosmtpd>"""

import json
import os
import sys
import unittest

ICI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, ICI)
sys.path.insert(0, os.path.join(ICI, "..", "mail"))
from webdriver import Session  # noqa: E402
from serveurs import Fixtures  # noqa: E402

PROGRAMME = None
PYTHON_SMTP = None

APPELER = """
window.velquin.invoke(arguments[0], arguments[1])
  .then(v => done({ok: v}), e => done({err: e}));
"""

# WebDriver does not keep the order of an object's keys: the page reads it.
CLES = """
window.velquin.invoke(arguments[0], arguments[1]).then(v => done(Object.keys(v)), e => done(String(e)));
"""


class MailParLaFenetre(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.f = Fixtures(PYTHON_SMTP)
        try:
            cls.f.trousseau()
            cls.u = cls.f.dovecot.nouvel_utilisateur()
            cls.smtp = cls.f.smtp([cls.u])
            cls.s = Session(PROGRAMME, {"SSL_CERT_FILE": cls.f.ca})
            cls.s.attendre_page(90)
        except BaseException:
            if getattr(cls, "s", None) is not None:
                cls.s.journal()
                cls.s.fermer()
            cls.f.fermer()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.s.fermer()
        cls.f.fermer()

    def appeler(self, commande, args):
        return self.s.script_async(APPELER, commande, args)

    def reglage(self, **autres):
        r = {"email": self.u.nom, "nom": "Moi", "imap_hote": "127.0.0.1", "imap_port": self.f.dovecot.port,
             "smtp_hote": "localhost", "smtp_port": self.smtp.port,
             "mot_de_passe": " ".join(self.u.mot_de_passe[i:i + 4] for i in range(0, len(self.u.mot_de_passe), 4))}
        r.update(autres)
        return r

    def test_brancher_lire_lister_debrancher(self):
        fichier = os.path.join(self.s.home, ".local", "share", "fr.pelmora.app", "mail-acme~2.json")
        self.assertEqual(self.appeler("mail_brancher", {"entreprise": "acme~2", "reglage": self.reglage()}),
                         {"ok": None})
        with open(fichier, encoding="utf-8") as f:
            contenu = f.read()
        self.assertTrue(contenu.startswith('{\n  "email": ') and contenu.endswith("\n}"), contenu)
        self.assertNotIn(self.u.mot_de_passe, contenu)
        self.assertEqual(Fixtures.chercher_secret("acme~2:" + self.u.nom), self.u.mot_de_passe)
        self.assertIn("NOOP", self.smtp.journal())

        compte = self.appeler("mail_compte", {"entreprise": "acme~2"})["ok"]
        self.assertEqual(self.s.script_async(CLES, "mail_compte", {"entreprise": "acme~2"}), ["email", "nom", "utilisateur", "imap_hote", "imap_port", "smtp_hote",
                                        "smtp_port"])
        self.assertEqual(compte["utilisateur"], self.u.nom)
        self.assertEqual(compte["imap_port"], self.f.dovecot.port)
        self.assertEqual(self.appeler("mail_comptes", {"entreprise": "acme"}),
                         {"ok": [{"cle": "acme~2", "compte": compte}]})

        self.assertEqual(self.appeler("mail_debrancher", {"entreprise": "acme~2"}), {"ok": None})
        self.assertFalse(os.path.exists(fichier))
        self.assertIsNone(Fixtures.chercher_secret("acme~2:" + self.u.nom))
        self.assertEqual(self.appeler("mail_compte", {"entreprise": "acme~2"}), {"ok": None})
        self.assertEqual(self.appeler("mail_comptes", {"entreprise": "acme"}), {"ok": []})

    def test_erreurs_en_francais(self):
        r = self.appeler("mail_brancher", {"entreprise": "acme", "reglage": self.reglage(mot_de_passe="faux")})
        self.assertTrue(r["err"].startswith("La boîte refuse la connexion : vérifie l'adresse et le mot de passe "
                                            "d'application (No Response: "), r)
        r = self.appeler("mail_brancher", {"entreprise": "a.b", "reglage": self.reglage()})
        self.assertEqual(r, {"err": "Entreprise invalide"})
        self.assertEqual(self.appeler("mail_debrancher", {"entreprise": "a/b"}), {"err": "Entreprise invalide"})
        r = self.appeler("mail_brancher", {"entreprise": "acme", "reglage": {"email": "e"}})
        self.assertEqual(r, {"err": "invalid args `reglage` for command `mail_brancher`: missing field `nom`"})


if __name__ == "__main__":
    PROGRAMME = os.path.abspath(sys.argv.pop(1))
    PYTHON_SMTP = sys.argv.pop(1)
    unittest.main(verbosity=2)
