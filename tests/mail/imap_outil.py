#!/usr/bin/env python3
"""Puts fixture mails into a test IMAP server and reads folders back.

Usage: imap_outil.py REQUETE.json  (answer: one JSON value on stdout)
The request holds hote, port, ca, utilisateur, mot_de_passe, action and:
  ajouter:  messages: [{dossier, octets_b64, drapeaux: [..], date: epoch seconds or null}]
            -> [uid, ...] (from APPENDUID)
  lire:     dossier -> [{uid, drapeaux: [..], date_interne: "dd-Mon-yyyy hh:mm:ss +zzzz", octets_b64}]
  dossiers: -> [{nom, attributs: [..]}]
  creer:    dossier -> null
"""
import base64
import imaplib
import json
import re
import ssl
import sys


def connecter(r):
    ctx = ssl.create_default_context(cafile=r["ca"])
    m = imaplib.IMAP4_SSL(r["hote"], r["port"], ssl_context=ctx)
    m.login(r["utilisateur"], r["mot_de_passe"])
    return m


def verifier(reponse):
    typ, donnees = reponse
    if typ != "OK":
        raise RuntimeError(f"{typ} {donnees!r}")
    return donnees


def citer(nom):
    return '"' + nom.replace("\\", "\\\\").replace('"', '\\"') + '"'


def ajouter(m, r):
    uids = []
    for msg in r["messages"]:
        drapeaux = "(" + " ".join(msg.get("drapeaux") or []) + ")"
        date = msg.get("date")
        date = imaplib.Time2Internaldate(date) if date is not None else None
        donnees = verifier(m.append(citer(msg.get("dossier", "INBOX")), drapeaux, date,
                                    base64.b64decode(msg["octets_b64"])))
        trouve = re.search(rb"APPENDUID \d+ (\d+)", donnees[0] or b"")
        uids.append(int(trouve.group(1)) if trouve else None)
    return uids


def lire(m, r):
    verifier(m.select(citer(r["dossier"]), readonly=True))
    typ, donnees = m.uid("FETCH", "1:*", "(UID FLAGS INTERNALDATE BODY.PEEK[])")
    if typ != "OK":
        raise RuntimeError(f"{typ} {donnees!r}")
    sortie = []
    for element in donnees:
        if not isinstance(element, tuple):
            continue
        entete, corps = element
        uid = int(re.search(rb"UID (\d+)", entete).group(1))
        drapeaux = re.search(rb"FLAGS \(([^)]*)\)", entete).group(1).decode().split()
        date = re.search(rb'INTERNALDATE "([^"]*)"', entete).group(1).decode()
        sortie.append({"uid": uid, "drapeaux": drapeaux, "date_interne": date,
                       "octets_b64": base64.b64encode(corps).decode("ascii")})
    sortie.sort(key=lambda e: e["uid"])
    return sortie


def dossiers(m, r):
    sortie = []
    for ligne in verifier(m.list()):
        t = re.match(rb'\(([^)]*)\) (?:"[^"]*"|NIL) (.*)$', ligne)
        nom = t.group(2).decode()
        if nom.startswith('"'):
            nom = nom[1:-1].replace('\\"', '"').replace("\\\\", "\\")
        sortie.append({"nom": nom, "attributs": t.group(1).decode().split()})
    return sortie


def creer(m, r):
    verifier(m.create(citer(r["dossier"])))
    return None


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        r = json.load(f)
    m = connecter(r)
    try:
        resultat = {"ajouter": ajouter, "lire": lire, "dossiers": dossiers, "creer": creer}[r["action"]](m, r)
    finally:
        try:
            m.logout()
        except Exception:
            pass
    json.dump(resultat, sys.stdout)


if __name__ == "__main__":
    main()
