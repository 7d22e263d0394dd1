#!/usr/bin/env python3
"""A scripted IMAP server for the client's tests: one connection, answers
taken from a JSON scenario, every line received written to a log file.

Usage: imap_scripte.py SCENARIO.json LOG
Prints the port it listens on (127.0.0.1), then serves one client.

Scenario members:
  plusieurs: true to serve every connection that comes, each in its own
            thread, writing "CONNEXION" to the log as it is accepted
  tls: true (implicit TLS with cert/key) or false (plain text)
  cert, key: the server certificate
  accueil: greeting line ("* OK ready"), or null to send nothing at all
  handshake: false to accept the TCP connection and never start TLS
  reponses: {"VERB": [lines...]}: lines sent for a command of that verb
            ("UID EXPUNGE": of that verb and first argument, before "UID"),
            "{tag}" replaced by its tag. Special lines: "__COUPER__" closes
            the connection, "__MUET__" stops answering, "__SUITE__" sends
            "+ go" and reads the literal the command announced ("__SUITE_SOURDE__"
            sends it and reads nothing more), "__TLS__"
            starts TLS on the connection (as after STARTTLS).
            Floods: "__REPETER__ N LINE" sends LINE N times ("{n}" replaced
            by 1..N), "__OCTETS__ N" sends N bytes "x" (a literal's body),
            "__GOUTTE__ S TEXT" sends TEXT and its CRLF one byte every S seconds.
  sans_etiquette: true for a line protocol without tags (SMTP): the verb is
            the first word; verbs without an entry then get "250 OK".
Verbs without an entry get "{tag} OK done".
"""
import json
import re
import socket
import ssl
import sys
import threading
import time


def main():
    scenario = json.load(open(sys.argv[1]))
    journal = open(sys.argv[2], "ab", buffering=0)
    ecoute = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    ecoute.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    ecoute.bind(("127.0.0.1", 0))
    plusieurs = scenario.get("plusieurs", False)
    ecoute.listen(128 if plusieurs else 1)
    print(ecoute.getsockname()[1], flush=True)
    if not plusieurs:
        servir(ecoute.accept()[0], scenario, journal)
        return
    while True:
        brut, _ = ecoute.accept()
        journal.write(b"CONNEXION\n")
        threading.Thread(target=servir, args=(brut, scenario, journal), daemon=True).start()


def servir(brut, scenario, journal):
    if scenario.get("handshake", True) is False:
        time.sleep(3600)
        return
    if scenario.get("tls", True):
        contexte = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        contexte.load_cert_chain(scenario["cert"], scenario["key"])
        # The server name the client sent, if any, goes to the log.
        def noter_sni(_socket, nom, _contexte):
            if nom:
                journal.write(b"SNI " + nom.encode() + b"\n")
        contexte.sni_callback = noter_sni
        try:
            conn = contexte.wrap_socket(brut, server_side=True)
        except (ssl.SSLError, OSError) as e:
            journal.write(b"HANDSHAKE-ECHEC " + str(e).encode() + b"\n")
            return
    else:
        conn = brut
    lecteur = conn.makefile("rb")
    accueil = scenario.get("accueil", "* OK ready")
    if accueil is None:
        time.sleep(3600)
        return
    conn.sendall(accueil.encode() + b"\r\n")
    reponses = scenario.get("reponses", {})
    while True:
        ligne = lecteur.readline()
        if not ligne:
            return
        journal.write(ligne)
        texte = ligne.decode("utf-8", "replace").rstrip("\r\n")
        morceaux = texte.split(" ", 2)
        if scenario.get("sans_etiquette"):
            morceaux.insert(0, "")
        tag = morceaux[0]
        verbe = morceaux[1].upper() if len(morceaux) > 1 else ""
        defaut = ["250 OK"] if scenario.get("sans_etiquette") else ["{tag} OK done"]
        # "UID EXPUNGE" and the like: a two-word entry wins over the verb's.
        suite = morceaux[2].split(" ", 1)[0].upper() if len(morceaux) > 2 else ""
        lignes = reponses.get(verbe + " " + suite, reponses.get(verbe, defaut))
        for r in lignes:
            if r == "__COUPER__":
                conn.close()
                return
            if r == "__MUET__":
                time.sleep(3600)
                return
            if r == "__TLS__":
                contexte = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
                contexte.load_cert_chain(scenario["cert"], scenario["key"])
                conn = contexte.wrap_socket(conn, server_side=True)
                lecteur = conn.makefile("rb")
                continue
            if r.startswith("__REPETER__ "):
                _, n, modele = r.split(" ", 2)
                paquet = []
                for i in range(1, int(n) + 1):
                    paquet.append(modele.replace("{n}", str(i)).encode() + b"\r\n")
                    if len(paquet) == 4096:
                        conn.sendall(b"".join(paquet))
                        paquet = []
                conn.sendall(b"".join(paquet))
                continue
            if r.startswith("__OCTETS__ "):
                reste = int(r.split(" ")[1])
                morceau = b"x" * (1 << 20)
                while reste > 0:
                    conn.sendall(morceau[:min(reste, len(morceau))])
                    reste -= min(reste, len(morceau))
                continue
            if r.startswith("__GOUTTE__ "):
                _, pause, texte = r.split(" ", 2)
                for octet in texte.encode() + b"\r\n":
                    conn.sendall(bytes([octet]))
                    time.sleep(float(pause))
                continue
            if r == "__SUITE_SOURDE__":
                conn.sendall(b"+ go\r\n")
                time.sleep(3600)
                return
            if r == "__SUITE__":
                m = re.search(r"\{(\d+)\}$", texte)
                conn.sendall(b"+ go\r\n")
                n = int(m.group(1)) if m else 0
                donnees = lecteur.read(n + 2)
                journal.write(b"LITTERAL " + donnees)
                continue
            conn.sendall(r.replace("{tag}", tag).encode() + b"\r\n")
        if verbe == "LOGOUT":
            conn.close()
            return


if __name__ == "__main__":
    main()
