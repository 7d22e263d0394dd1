"""End to end: the seen flag, the trash and a sorting batch through the real
window, against Dovecot, an aiosmtpd server and gnome-keyring on loopback.
   lancer.sh python3 mail_tri_test.py <build/velquin> <python with aiosmtpd>"""

import base64
import imaplib
import os
import ssl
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
window.velquin.invoke(arguments[0], arguments[1])
  .then(v => done([Object.keys(v), Object.keys(v.mails[0]), Object.keys(v.mails[0].pieces[0])]),
        e => done(String(e)));
"""

PDF = b"%PDF-1.7\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n"


def mail(objet, pieces=()):
    m = ("From: Fournisseur <compta@fournisseur.test>\r\nTo: moi@exemple.test\r\nSubject: %s\r\n"
         "Date: Tue, 3 Mar 2026 09:05:07 +0100\r\nMIME-Version: 1.0\r\n" % objet)
    if not pieces:
        return (m + "Content-Type: text/plain; charset=utf-8\r\n\r\nBonjour\r\n").encode()
    m += 'Content-Type: multipart/mixed; boundary="f"\r\n\r\n--f\r\nContent-Type: text/plain\r\n\r\nBonjour\r\n'
    for nom, contenu in pieces:
        m += ('--f\r\nContent-Type: application/pdf; name="%s"\r\nContent-Transfer-Encoding: base64\r\n'
              'Content-Disposition: attachment; filename="%s"\r\n\r\n%s\r\n'
              % (nom, nom, base64.b64encode(contenu).decode()))
    return (m + "--f--\r\n").encode()


class TriParLaFenetre(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.f = Fixtures(PYTHON_SMTP)
        try:
            cls.f.trousseau()
            cls.u = cls.f.dovecot.nouvel_utilisateur("tri")
            cls.smtp = cls.f.smtp([cls.u])
            cls.s = Session(PROGRAMME, {"SSL_CERT_FILE": cls.f.ca})
            cls.s.attendre_page(90)
            r = cls.s.script_async(APPELER, "mail_brancher", {"entreprise": "acme", "reglage": {
                "email": cls.u.nom, "nom": "Moi", "imap_hote": "127.0.0.1", "imap_port": cls.f.dovecot.port,
                "smtp_hote": "localhost", "smtp_port": cls.smtp.port, "mot_de_passe": cls.u.mot_de_passe}})
            if r != {"ok": None}:
                raise RuntimeError("mail_brancher: %r" % (r,))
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
        return self.s.script_async(APPELER, commande, dict(args, entreprise="acme"))

    def imap(self):
        contexte = ssl.create_default_context(cafile=self.f.ca)
        m = imaplib.IMAP4_SSL("127.0.0.1", self.f.dovecot.port, ssl_context=contexte)
        m.login(self.u.nom, self.u.mot_de_passe)
        return m

    def ajouter(self, dossier, octets, drapeaux=""):
        m = self.imap()
        try:
            typ, donnees = m.append('"%s"' % dossier, drapeaux, None, octets)
            self.assertEqual(typ, "OK", donnees)
            return int(donnees[0].split(b"APPENDUID ")[1].split(b"]")[0].split()[1])
        finally:
            m.logout()

    def drapeaux(self, dossier):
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

    def test_marquer_et_corbeille(self):
        uid = self.ajouter("INBOX", mail("Lu ou pas"))
        self.assertEqual(self.appeler("mail_marquer", {"dossier": "INBOX", "uid": uid, "lu": True}), {"ok": None})
        self.assertIn("\\Seen", self.drapeaux("INBOX")[uid])
        self.assertEqual(self.appeler("mail_marquer", {"dossier": "INBOX", "uid": uid, "lu": False}), {"ok": None})
        self.assertNotIn("\\Seen", self.drapeaux("INBOX")[uid])

        r = self.appeler("mail_corbeille", {"dossier": "INBOX", "uid": uid, "corbeille": "Poubelle"})
        self.assertTrue(r.get("err", "").startswith("Déplacement impossible : No Response: "), r)
        self.assertIn(uid, self.drapeaux("INBOX"))
        self.assertEqual(self.appeler("mail_corbeille", {"dossier": "INBOX", "uid": uid, "corbeille": "Trash"}),
                         {"ok": None})
        self.assertNotIn(uid, self.drapeaux("INBOX"))
        self.assertEqual(len(self.drapeaux("Trash")), 1)

    def test_lot(self):
        m = self.imap()
        try:
            m.create('"Tri"')
        finally:
            m.logout()
        u1 = self.ajouter("Tri", mail("Documents", [("Facture-3.pdf", PDF), ("scan.pdf", PDF)]), "(\\Seen)")
        u2 = self.ajouter("Tri", mail("Deux"))
        lot = self.appeler("mail_tri_lot", {"dossier": "Tri", "depuisUid": 0, "max": 1})["ok"]
        self.assertEqual(lot["reste"], 1)
        self.assertEqual([e["uid"] for e in lot["mails"]], [u1])
        pieces = lot["mails"][0]["pieces"]
        self.assertEqual(base64.b64decode(pieces[0]["base64"]), PDF)
        self.assertIsNone(pieces[1]["base64"])
        self.assertEqual(lot["mails"][0]["date"], "2026-03-03T09:05:07+01:00")
        self.assertEqual(self.s.script_async(CLES, "mail_tri_lot",
                                             {"entreprise": "acme", "dossier": "Tri", "depuisUid": 0, "max": 1}),
                         [["uid_validity", "uid_suivant", "mails", "reste"],
                          ["uid", "message_id", "de_nom", "de", "objet", "date", "texte", "json_ld", "calendriers",
                           "pieces", "trop_gros"],
                          ["index", "nom", "type_mime", "taille", "base64"]])
        suite = self.appeler("mail_tri_lot", {"dossier": "Tri", "depuisUid": u1, "max": 50})["ok"]
        self.assertEqual([e["uid"] for e in suite["mails"]], [u2])
        self.assertEqual(suite["reste"], 0)
        # Peek only: flags as they were.
        d = self.drapeaux("Tri")
        self.assertIn("\\Seen", d[u1])
        self.assertNotIn("\\Seen", d[u2])
        self.assertEqual(self.appeler("mail_tri_lot", {"dossier": "Absent", "max": 5})["err"][:13], "No Response: ")


if __name__ == "__main__":
    PROGRAMME = os.path.abspath(sys.argv.pop(1))
    PYTHON_SMTP = sys.argv.pop(1)
    unittest.main(verbosity=2)
