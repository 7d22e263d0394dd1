#!/usr/bin/env python3
"""Reads the real-world corpus with Python's email package (policy=default),
as the independent side of the corpus test.

  lire_corpus.py lecture DOSSIER   every message file under DOSSIER
  lire_corpus.py empreintes FICHIER   a JSON list of messages in base64

`lecture` answers, per file (path relative to DOSSIER): the subject (last
Subject header), the sender (first address of the last From header), the
first text body and first HTML body and the attachments, with the body and
attachment lists built as RFC 8621 section 4.1.4 walks the part tree (inline
pictures, sounds and videos are attachments too). Text is decoded with the
web's charset labels (latin-1 and ascii read as windows-1252, ascii or no
label as UTF-8 when the bytes are valid UTF-8). An attached message is given
as an `empreinte`: its headers and leaves as Python reads them. `empreintes`
answers the same fingerprint for each given message, so that the test can
check that the bytes the program answers for an attached message read back
as the message Python found there."""
import base64
import codecs
import email
import email.policy
import hashlib
import json
import os
import re
import sys

POLICY = email.policy.default

# Labels read the web's way; the rest through Python's own codecs.
WINDOWS_1252 = {"ansi_x3.4-1968", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100",
                "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "windows-1252",
                "x-cp1252", "latin-1", "win-1252"}
AUTRES = {
    "shift_jis": "cp932", "shift-jis": "cp932", "x-sjis": "cp932", "sjis": "cp932", "ms_kanji": "cp932",
    "windows-31j": "cp932", "csshiftjis": "cp932",
    "gb2312": "gb18030", "gbk": "gb18030", "x-gbk": "gb18030", "gb_2312-80": "gb18030", "chinese": "gb18030",
    "csgb2312": "gb18030", "iso-ir-58": "gb18030",
    "euc-kr": "cp949", "ks_c_5601-1987": "cp949", "ks_c_5601-1989": "cp949", "ksc5601": "cp949", "korean": "cp949",
    "big5": "big5hkscs", "x-x-big5": "big5hkscs", "cn-big5": "big5hkscs", "big5-hkscs": "big5hkscs",
    "iso-8859-9": "cp1254", "latin5": "cp1254", "iso-8859-11": "cp874", "tis-620": "cp874",
    "iso-2022-jp": "iso2022_jp_ext", "csiso2022jp": "iso2022_jp_ext",
    "euc-jp": "euc_jis_2004", "x-euc-jp": "euc_jis_2004",
    "x-mac-roman": "mac_roman", "macintosh": "mac_roman", "mac": "mac_roman",
}
C1_1252 = {0x81, 0x8D, 0x8F, 0x90, 0x9D}


def depuis_1252(octets):
    return "".join(chr(b) if b in C1_1252 else bytes([b]).decode("cp1252") for b in octets)


def utf8_ou_1252(octets):
    try:
        return octets.decode("utf-8")
    except UnicodeDecodeError:
        return depuis_1252(octets)


def vers_texte(octets, etiquette):
    e = (etiquette or "").strip().strip('"').strip().lower()
    if e in ("", "ascii", "us-ascii"):
        return utf8_ou_1252(octets)
    if e in WINDOWS_1252:
        return depuis_1252(octets)
    nom = AUTRES.get(e, e)
    try:
        codecs.lookup(nom)
    except LookupError:
        return utf8_ou_1252(octets)
    return octets.decode(nom, "replace")


def propre(texte):
    """Undecodable bytes (kept by Python as surrogates) as U+FFFD."""
    if texte is None:
        return None
    return str(texte).encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def entete(texte):
    return propre(texte).strip()


def media(t):
    return t.startswith(("image/", "audio/", "video/"))


def conteneur(p):
    return p.get_content_maintype() == "multipart"


def enfants(p):
    """A multipart's parts; none when Python found no boundary in it."""
    return p.get_payload() if p.is_multipart() else []


def valeur(p, nom):
    """The last `nom` header of a part as Python's header classes read it;
    when Python cannot decode its raw bytes, those bytes are read as UTF-8
    if valid, else as windows-1252. None when absent."""
    brutes = [v for k, v in p.raw_items() if k.lower() == nom]
    if not brutes:
        return None
    v = re.sub(r"\r?\n(?=[ \t])", "", brutes[-1])
    lu = POLICY.header_fetch_parse(nom, v)
    if not re.search("[\udc80-\udcff]", v) or "\ufffd" not in propre(str(lu)):
        return lu
    try:
        v = v.encode("utf-8", "surrogateescape").decode("utf-8")
    except UnicodeDecodeError:
        v = re.sub("[\udc80-\udcff]+", lambda m: depuis_1252(bytes(ord(c) - 0xDC00 for c in m.group())), v)
    return POLICY.header_factory(nom, v)


def nom_declare(p):
    """The filename of the last Content-Disposition, else the name of the last Content-Type."""
    for entete_, parametre in (("content-disposition", "filename"), ("content-type", "name")):
        try:
            h = valeur(p, entete_)
            n = h.params.get(parametre) if h is not None else None
        except Exception:
            n = None
        if n:
            return propre(n)
    return None


def structure(parties, sous_type, dans_alt, html, texte, pieces):
    long_t = len(texte) if texte is not None else 0
    long_h = len(html) if html is not None else 0
    for i, p in enumerate(parties):
        t = p.get_content_type()
        en_ligne = (p.get_content_disposition() != "attachment"
                    and (t in ("text/plain", "text/html") or media(t))
                    and (i == 0 or (sous_type != "related" and (media(t) or not nom_declare(p)))))
        if conteneur(p):
            sous = p.get_content_subtype()
            structure(enfants(p), sous, dans_alt or sous == "alternative", html, texte, pieces)
        elif en_ligne:
            if sous_type == "alternative":
                if t == "text/plain":
                    if texte is not None:
                        texte.append(p)
                elif t == "text/html":
                    if html is not None:
                        html.append(p)
                else:
                    pieces.append(p)
                continue
            if dans_alt:
                if t == "text/plain":
                    html = None
                if t == "text/html":
                    texte = None
            if texte is not None:
                texte.append(p)
            if html is not None:
                html.append(p)
            if media(t):
                pieces.append(p)
        else:
            pieces.append(p)
    if sous_type == "alternative" and texte is not None and html is not None:
        if long_t == len(texte) and long_h != len(html):
            texte.extend(html[long_h:])
        if long_h == len(html) and long_t != len(texte):
            html.extend(texte[long_t:])


def message_joint(p):
    return p.get_content_maintype() == "message" and p.is_multipart()


def octets(p):
    """A leaf's content: text decoded to UTF-8, other parts after transfer decoding."""
    brut = p.get_payload(decode=True)
    if brut is None:
        brut = b""
    if p.get_content_maintype() == "text":
        return vers_texte(brut, p.get_param("charset")).encode("utf-8", "surrogatepass")
    return brut


def empreinte(msg):
    """Headers as written and leaves as read, for comparing two readings of one message."""
    h = hashlib.sha256()

    def marcher(p):
        for nom, valeur in p.raw_items():
            h.update(b"H" + propre(nom).encode() + b":" + propre(valeur).encode() + b"\0")
        if conteneur(p) or message_joint(p):
            for q in enfants(p):
                h.update(b"[")
                marcher(q)
                h.update(b"]")
        else:
            h.update(b"C" + (p.get_payload(decode=True) or b"") + b"\0")

    marcher(msg)
    return h.hexdigest()


def corps(p):
    if p is None:
        return None
    return {"type": p.get_content_type(), "octets": base64.b64encode(octets(p)).decode()}


def lire(brut):
    msg = email.message_from_bytes(brut, policy=POLICY)
    r = {}
    objet = valeur(msg, "subject")
    r["objet"] = entete(objet) if objet is not None else ""
    r["de"] = ["", ""]
    de = valeur(msg, "from")
    if de is not None:
        try:
            adresses = de.addresses
        except Exception:
            adresses = ()
        if adresses:
            r["de"] = [entete(adresses[0].display_name), entete(adresses[0].addr_spec)]
    texte, html, pieces = [], [], []
    structure([msg], "mixed", False, html, texte, pieces)
    r["texte"] = corps(texte[0] if texte else None)
    r["html"] = corps(html[0] if html else None)
    r["pieces"] = []
    for p in pieces:
        e = {"nom": nom_declare(p) or "pièce jointe", "type": p.get_content_type()}
        if message_joint(p):
            sous = p.get_payload()
            if p.get_content_subtype() in ("rfc822", "global", "news") and len(sous) == 1:
                e["empreinte"] = empreinte(sous[0])
        else:
            e["octets"] = base64.b64encode(octets(p)).decode()
        r["pieces"].append(e)
    return r


def lire_sur(brut):
    try:
        return lire(brut)
    except Exception as e:  # a message Python cannot read at all
        return {"erreur": f"{type(e).__name__}: {e}"}


if sys.argv[1] == "lecture":
    racine = sys.argv[2]
    sortie = {}
    for dossier, _, fichiers in os.walk(racine):
        for f in fichiers:
            chemin = os.path.join(dossier, f)
            relatif = os.path.relpath(chemin, racine)
            if os.sep not in relatif:
                continue  # the README and the review list beside the sources
            with open(chemin, "rb") as fl:
                sortie[relatif] = lire_sur(fl.read())
    json.dump(sortie, sys.stdout)
else:
    with open(sys.argv[2]) as f:
        messages = json.load(f)
    json.dump([empreinte(email.message_from_bytes(base64.b64decode(m), policy=POLICY)) for m in messages], sys.stdout)
