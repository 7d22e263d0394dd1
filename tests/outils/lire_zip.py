#!/usr/bin/env python3
"""Reads a zip archive with Python's zipfile and prints, as JSON, what the
tests check of every entry: its bytes (SHA-256), method, flags, mode, system,
the version needed in both headers and the local header's ZIP64 field."""

import hashlib
import json
import struct
import sys
import zipfile


def local(f, info):
    f.seek(info.header_offset)
    h = f.read(30)
    sig, version, _flags, _method, _t, _d, _crc, _cs, _us, n, e = struct.unpack("<IHHHHHIIIHH", h)
    assert sig == 0x04034B50
    f.seek(n, 1)
    extra = f.read(e)
    ids = []
    while len(extra) >= 4:
        ident, taille = struct.unpack("<HH", extra[:4])
        ids.append(ident)
        extra = extra[4 + taille:]
    return version, 0x0001 in ids


def main():
    chemin = sys.argv[1]
    sortie = []
    with zipfile.ZipFile(chemin) as z, open(chemin, "rb") as f:
        for info in z.infolist():
            octets = z.read(info)
            version_locale, zip64 = local(f, info)
            sortie.append({
                "nom": info.filename,
                "sha256": hashlib.sha256(octets).hexdigest(),
                "taille": len(octets),
                "methode": info.compress_type,
                "utf8": bool(info.flag_bits & 0x800),
                "chiffre": bool(info.flag_bits & 0x1),
                "mode": oct(info.external_attr >> 16),
                "systeme": info.create_system,
                "version_centrale": info.extract_version,
                "version_locale": version_locale,
                "zip64_local": zip64,
                "date": list(info.date_time),
            })
        commentaire = z.comment.decode("latin-1")
    print(json.dumps({"entrees": sortie, "commentaire": commentaire}))


main()
