"""End to end: the mailbox commands through the real window, against
Dovecot, an aiosmtpd server and gnome-keyring on loopback.
   lancer.sh python3 mail_test.py <build/velquin> <python with aiosmtpd>"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mail_fenetre import FenetreMail, principal  # noqa: E402
from serveurs import Fixtures  # noqa: E402


class MailParLaFenetre(FenetreMail):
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
        self.assertEqual(self.cles("mail_compte", {"entreprise": "acme~2"}, []),
                         [["email", "nom", "utilisateur", "imap_hote", "imap_port", "smtp_hote", "smtp_port"]])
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
    principal()
