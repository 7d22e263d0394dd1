"""End to end: folders, mail lists, reading mail and attachments, the seen
flag, the trash and a sorting batch through the real window, against Dovecot,
an aiosmtpd server and gnome-keyring on loopback.
   lancer.sh python3 mail_tri_test.py <build/velquin> <python with aiosmtpd>"""

import base64
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mail_fenetre import FenetreMail, principal  # noqa: E402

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


class TriParLaFenetre(FenetreMail):
    PREFIXE = "tri"
    ENTREPRISE = "acme"

    def test_dossiers(self):
        self.creer("Projets/2026")  # "Projets" is listed with \Noselect
        d = self.appeler("mail_dossiers", {})["ok"]
        self.assertEqual(d[0], {"nom": "INBOX", "role": "inbox"})
        roles = {x["nom"]: x["role"] for x in d}
        self.assertEqual(len(roles), len(d))
        for nom, role in (("Sent", "sent"), ("Drafts", "drafts"), ("Archive", "archive"), ("Junk", "junk"),
                          ("Trash", "trash"), ("Projets/2026", "autre")):
            self.assertEqual(roles.get(nom), role, nom)
        self.assertNotIn("Projets", roles)
        rang = ["inbox", "sent", "drafts", "archive", "junk", "trash", "autre"]
        self.assertEqual([x["role"] for x in d], sorted((x["role"] for x in d), key=rang.index))
        self.assertEqual(self.cles("mail_dossiers", {}, [0]), [["nom", "role"]])
        self.assertEqual(self.appeler("mail_dossiers", {"entreprise": "inconnue"}),
                         {"err": "Aucune boîte mail branchée."})

    def test_liste(self):
        self.creer("Liste")
        reunion = (b"From: =?UTF-8?Q?Ren=C3=A9?= <rene@exemple.test>\r\nTo: undisclosed-recipients:;\r\n"
                   b"Subject: =?UTF-8?Q?R=C3=A9union?=\r\nDate: Tue, 3 Mar 2026 09:05:07 +0100\r\n\r\nOrdre du jour\r\n")
        u1 = self.ajouter("Liste", reunion, "(\\Seen)", "14-Nov-2023 22:13:20 +0000")
        u2 = self.ajouter("Liste", mail("La facture de mars"))
        u3 = self.ajouter("Liste", mail("Rappel"))
        total, lignes = self.appeler("mail_liste", {"dossier": "Liste", "page": 0})["ok"]
        self.assertEqual(total, 3)
        self.assertEqual([l["uid"] for l in lignes], [u3, u2, u1])
        self.assertEqual(lignes[2], {"uid": u1, "de_nom": "René", "de": "rene@exemple.test",
                                     "a": "undisclosed-recipients", "objet": "Réunion",
                                     "date": "2023-11-14T22:13:20+00:00", "lu": True, "taille": len(reunion)})
        self.assertEqual((lignes[1]["de_nom"], lignes[1]["de"], lignes[1]["a"], lignes[1]["objet"], lignes[1]["lu"]),
                         ("Fournisseur", "compta@fournisseur.test", "moi@exemple.test", "La facture de mars", False))
        self.assertEqual(self.cles("mail_liste", {"dossier": "Liste", "page": 0}, [1, 0]),
                         [["uid", "de_nom", "de", "a", "objet", "date", "lu", "taille"]])
        self.assertEqual(self.appeler("mail_liste", {"dossier": "Liste", "page": 1}), {"ok": [3, []]})
        # Search on subject, sender or recipient; quotes dropped, spaces only: by position.
        for recherche, uids in (("facture", [u2]), ('"Réunion"', [u1]), ("fournisseur", [u3, u2]),
                                ("introuvable", []), ("   ", [u3, u2, u1])):
            r = self.appeler("mail_liste", {"dossier": "Liste", "page": 0, "recherche": recherche})["ok"]
            self.assertEqual([r[0], [l["uid"] for l in r[1]]], [len(uids), uids], recherche)
        r = self.appeler("mail_liste", {"dossier": "Absent", "page": 0})
        self.assertTrue(r.get("err", "").startswith("No Response: "), r)

    def test_lire_et_pieces(self):
        self.creer("Lecture")
        octets = ("From: =?UTF-8?Q?Ren=C3=A9_Caf=C3=A9?= <rene@exemple.test>\r\n"
                  "To: Moi <moi@exemple.test>, autre@exemple.test\r\nCc: Compta <compta@exemple.test>\r\n"
                  "Subject: =?UTF-8?Q?Facture_de_f=C3=A9vrier?=\r\nDate: Tue, 3 Mar 2026 09:05:07 -0000\r\n"
                  "Message-ID: <fev.1@exemple.test>\r\nReferences: <a@exemple.test> <b@exemple.test>\r\n"
                  'MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="f"\r\n\r\n'
                  "--f\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nBonjour,\r\nla facture a<b.\r\n"
                  '--f\r\nContent-Type: application/pdf; name="Facture-3.pdf"\r\n'
                  "Content-Transfer-Encoding: base64\r\n\r\n%s\r\n"
                  "--f\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
                  "Content-Disposition: attachment; filename*=UTF-8''relev%%C3%%A9.txt\r\n"
                  "Content-Transfer-Encoding: quoted-printable\r\n\r\ncaf=E9\r\n--f--\r\n"
                  % base64.b64encode(PDF).decode()).encode()
        uid = self.ajouter("Lecture", octets)
        # The attachments first: the mail stays unread.
        contenus = []
        while True:
            r = self.appeler("mail_piece", {"dossier": "Lecture", "uid": uid, "index": len(contenus)})
            if "err" in r:
                self.assertEqual(r, {"err": "Pièce jointe introuvable."})
                break
            contenus.append(base64.b64decode(r["ok"], validate=True))
        self.assertEqual(contenus, [PDF, "café".encode()])
        self.assertNotIn("\\Seen", self.drapeaux("Lecture")[uid])

        lu = self.appeler("mail_lire", {"dossier": "Lecture", "uid": uid})["ok"]
        self.assertIn("\\Seen", self.drapeaux("Lecture")[uid])
        self.assertEqual(lu["pieces"], [
            {"index": 0, "nom": "Facture-3.pdf", "type_mime": "application/pdf", "taille": len(contenus[0])},
            {"index": 1, "nom": "relevé.txt", "type_mime": "text/plain", "taille": len(contenus[1])}])
        del lu["pieces"]
        self.assertEqual(lu, {"uid": uid, "de_nom": "René Café", "de": "rene@exemple.test",
                              "a": ["Moi <moi@exemple.test>", "autre@exemple.test"],
                              "cc": ["Compta <compta@exemple.test>"], "objet": "Facture de février",
                              "date": "2026-03-03T09:05:07Z", "texte": "Bonjour,\r\nla facture a<b.",
                              "html": "<html><body>Bonjour,<br/>la facture a&lt;b.</body></html>",
                              "message_id": "fev.1@exemple.test", "references": "b@exemple.test"})
        self.assertEqual(self.cles("mail_lire", {"dossier": "Lecture", "uid": uid}, [], ["pieces", 0]),
                         [["uid", "de_nom", "de", "a", "cc", "objet", "date", "texte", "html", "pieces", "message_id",
                           "references"], ["index", "nom", "type_mime", "taille"]])

        absent = uid + 100
        self.assertEqual(self.appeler("mail_lire", {"dossier": "Lecture", "uid": absent}),
                         {"err": "Mail introuvable."})
        self.assertEqual(self.appeler("mail_piece", {"dossier": "Lecture", "uid": absent, "index": 0}),
                         {"err": "Mail introuvable."})
        # Text without headers is a body without headers.
        sans_entete = self.ajouter("Lecture", b"ceci n est pas un mail")
        lu = self.appeler("mail_lire", {"dossier": "Lecture", "uid": sans_entete})["ok"]
        self.assertEqual((lu["de"], lu["objet"], lu["texte"]), ("", "", "ceci n est pas un mail"))

        # A forwarded multipart mail comes back whole; a header cut in two
        # does not hide the sender.
        transfere = (b"Content-Type: multipart/alternative; boundary=i\r\nMIME-Version: 1.0\r\n"
                     b"From: Ancien <ancien@exemple.test>\r\nSubject: Avant\r\n\r\n--i\r\n"
                     b"Content-Type: text/plain\r\n\r\ntexte\r\n--i--\r\n")
        transfert = self.ajouter("Lecture", b"From: Pli <pli@exemple.test>\r\nReceived: from relais\r\n"
                                 b"(Postfix) id 1\r\nSubject: Fwd\r\nContent-Type: multipart/mixed; boundary=o\r\n\r\n"
                                 b"--o\r\nContent-Type: text/plain\r\n\r\nVoir.\r\n--o\r\n"
                                 b"Content-Type: message/rfc822\r\n\r\n" + transfere + b"\r\n--o--\r\n")
        lu = self.appeler("mail_lire", {"dossier": "Lecture", "uid": transfert})["ok"]
        self.assertEqual((lu["de_nom"], lu["de"], lu["objet"], lu["texte"]), ("Pli", "pli@exemple.test", "Fwd", "Voir."))
        self.assertEqual(lu["pieces"][0]["taille"], len(transfere))
        piece = self.appeler("mail_piece", {"dossier": "Lecture", "uid": transfert, "index": 0})["ok"]
        self.assertEqual(base64.b64decode(piece), transfere)
        r = self.appeler("mail_lire", {"dossier": "Absent", "uid": uid})
        self.assertTrue(r.get("err", "").startswith("No Response: "), r)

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
        self.creer("Tri")
        u1 = self.ajouter("Tri", mail("Documents", [("Facture-3.pdf", PDF), ("scan.pdf", PDF)]), "(\\Seen)")
        u2 = self.ajouter("Tri", mail("Deux"))
        lot = self.appeler("mail_tri_lot", {"dossier": "Tri", "depuisUid": 0, "max": 1})["ok"]
        self.assertEqual(lot["reste"], 1)
        self.assertEqual([e["uid"] for e in lot["mails"]], [u1])
        pieces = lot["mails"][0]["pieces"]
        self.assertEqual(base64.b64decode(pieces[0]["base64"]), PDF)
        self.assertIsNone(pieces[1]["base64"])
        self.assertEqual(lot["mails"][0]["date"], "2026-03-03T09:05:07+01:00")
        self.assertEqual(self.cles("mail_tri_lot", {"dossier": "Tri", "depuisUid": 0, "max": 1},
                                   [], ["mails", 0], ["mails", 0, "pieces", 0]),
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
    principal()
