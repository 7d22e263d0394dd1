#!/usr/bin/env python3
"""Reads a message file back with Python's email package and prints what it
holds as JSON: header names in order, decoded values, addresses, parts with
their decoded bytes (base64), and every defect the parser noted."""
import base64
import email
import email.policy
import json
import sys


def adresses(msg, nom):
    valeur = msg[nom]
    if valeur is None:
        return None
    return [[a.display_name, a.addr_spec] for a in valeur.addresses]


def defauts(objet):
    return [type(d).__name__ for d in objet.defects]


def main():
    with open(sys.argv[1], "rb") as f:
        octets = f.read()
    msg = email.message_from_bytes(octets, policy=email.policy.default)
    sortie = {
        "entetes": [nom for nom, _ in msg.raw_items()],
        "from": adresses(msg, "From"),
        "to": adresses(msg, "To"),
        "cc": adresses(msg, "Cc"),
        "subject": str(msg["Subject"]) if msg["Subject"] is not None else None,
        "in_reply_to": str(msg["In-Reply-To"]) if msg["In-Reply-To"] is not None else None,
        "references": str(msg["References"]) if msg["References"] is not None else None,
        "date": msg["Date"].datetime.isoformat() if msg["Date"] is not None else None,
        "type": msg.get_content_type(),
        "defauts": defauts(msg),
        "parties": [],
    }
    for nom in ("From", "To", "Cc", "Subject"):
        if msg[nom] is not None:
            sortie["defauts"] += defauts(msg[nom])
    for partie in msg.iter_parts():
        donnees = partie.get_payload(decode=True) or b""
        sortie["parties"].append({
            "entetes": [nom for nom, _ in partie.raw_items()],
            "type": partie.get_content_type(),
            "parametres": dict(partie["Content-Type"].params) if partie["Content-Type"] else {},
            "disposition": partie.get_content_disposition(),
            "nom": partie.get_filename(),
            "transfert": partie.get("Content-Transfer-Encoding"),
            "octets": base64.b64encode(donnees).decode("ascii"),
            "defauts": defauts(partie),
        })
    json.dump(sortie, sys.stdout)


main()
