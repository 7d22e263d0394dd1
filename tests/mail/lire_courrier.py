#!/usr/bin/env python3
"""Reads messages with Python's email package (policy=default), as an
independent reader for the analysis tests. Input: a JSON list of messages in
base64 (file given as argument). Output: a JSON list with, per message, the
subject, the first From address, and the leaf parts in depth-first order
(attached messages not walked into) with their decoded bytes and, for text
parts, their text."""
import base64
import email
import email.policy
import json
import sys


def propre(texte):
    """Undecodable bytes (kept by Python as surrogates) as U+FFFD."""
    if texte is None:
        return None
    return texte.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def feuilles(partie, sortie):
    if partie.is_multipart() and partie.get_content_maintype() == "multipart":
        for p in partie.get_payload():
            feuilles(p, sortie)
        return
    if partie.get_content_maintype() == "message":
        sortie.append({"type": partie.get_content_type(), "octets": None, "texte": None})
        return
    octets = partie.get_payload(decode=True) or b""
    texte = None
    if partie.get_content_maintype() == "text":
        texte = partie.get_content()
    sortie.append({"type": partie.get_content_type(),
                   "octets": base64.b64encode(octets).decode("ascii"), "texte": propre(texte)})


def lire(octets):
    msg = email.message_from_bytes(octets, policy=email.policy.default)
    de = None
    if msg["From"] is not None and msg["From"].addresses:
        a = msg["From"].addresses[0]
        de = [propre(a.display_name), propre(a.addr_spec)]
    parties = []
    feuilles(msg, parties)
    return {"objet": propre(str(msg["Subject"])) if msg["Subject"] is not None else None, "de": de,
            "parties": parties}


with open(sys.argv[1]) as f:
    messages = json.load(f)
json.dump([lire(base64.b64decode(m)) for m in messages], sys.stdout)
