#!/usr/bin/env python3
"""Test SMTP server over aiosmtpd.

Listens on 127.0.0.1 (port 0 picks a free one), prints "PORT <n>" once it
listens, and records into --dossier:
  messages/NNNN.json  one per accepted message: expediteur, destinataires,
                      utilisateur (the AUTH login, or null), octets_b64
  journal.txt         one line per event: CONNEXION, EHLO <name>, STARTTLS,
                      AUTH <mechanism> <login> OK|REFUS, NOOP, QUIT
--implicite speaks TLS from the first byte; otherwise STARTTLS is offered
(unless --sans-starttls) and required before anything else.
"""
import argparse
import asyncio
import base64
import json
import os
import signal
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dossier", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--cle", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--implicite", action="store_true")
    p.add_argument("--sans-starttls", action="store_true")
    p.add_argument("--sans-auth", action="store_true")
    p.add_argument("--mecanismes", default="PLAIN,LOGIN")
    p.add_argument("--utilisateur", action="append", default=[])
    p.add_argument("--mot-de-passe", action="append", default=[])
    p.add_argument("--refuser", action="append", default=[], help="recipient refused with 550")
    p.add_argument("--refuser-noop", action="store_true")
    p.add_argument("--sans-smtputf8", action="store_true")
    a = p.parse_args()

    os.makedirs(os.path.join(a.dossier, "messages"), exist_ok=True)
    journal_chemin = os.path.join(a.dossier, "journal.txt")
    comptes = dict(zip(a.utilisateur, a.mot_de_passe))
    compteur = [0]

    def journal(ligne):
        with open(journal_chemin, "a", encoding="utf-8") as f:
            f.write(ligne + "\n")

    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(a.cert, a.cle)

    def authentifier(serveur, session, enveloppe, mecanisme, donnees):
        if not isinstance(donnees, LoginPassword):
            return AuthResult(success=False, handled=False)
        login = donnees.login.decode("utf-8", "replace")
        ok = comptes.get(login) == donnees.password.decode("utf-8", "replace")
        journal(f"AUTH {mecanisme} {login} {'OK' if ok else 'REFUS'}")
        return AuthResult(success=ok, handled=False, auth_data=login if ok else None)

    class Gestion:
        async def handle_EHLO(self, serveur, session, enveloppe, nom, reponses):
            journal(f"EHLO {nom}")
            session.host_name = nom
            return reponses

        async def handle_NOOP(self, serveur, session, enveloppe, arg):
            journal("NOOP")
            return "502 5.5.1 NOOP refused" if a.refuser_noop else "250 OK"

        async def handle_QUIT(self, serveur, session, enveloppe):
            journal("QUIT")
            return "221 Bye"

        async def handle_RCPT(self, serveur, session, enveloppe, adresse, options):
            if adresse in a.refuser:
                return "550 5.1.1 Mailbox unavailable"
            enveloppe.rcpt_tos.append(adresse)
            enveloppe.rcpt_options.extend(options)
            return "250 OK"

        async def handle_DATA(self, serveur, session, enveloppe):
            compteur[0] += 1
            nom = os.path.join(a.dossier, "messages", f"{compteur[0]:04d}.json")
            donnees = enveloppe.original_content or enveloppe.content
            if isinstance(donnees, str):
                donnees = donnees.encode("utf-8")
            fiche = {
                "expediteur": enveloppe.mail_from,
                "destinataires": list(enveloppe.rcpt_tos),
                "options_mail": list(enveloppe.mail_options),
                "utilisateur": session.auth_data if session.authenticated else None,
                "octets_b64": base64.b64encode(donnees).decode("ascii"),
            }
            with open(nom + ".tmp", "w", encoding="utf-8") as f:
                json.dump(fiche, f)
            os.rename(nom + ".tmp", nom)
            return "250 OK"

    exclus = [m for m in ("PLAIN", "LOGIN") if a.sans_auth or m not in a.mecanismes.split(",")]
    starttls = not a.implicite and not a.sans_starttls

    class Smtp(SMTP):
        def connection_made(self, transport):
            if self.transport is None:
                journal("CONNEXION")
            else:
                journal("STARTTLS")
            super().connection_made(transport)

    def fabrique():
        return Smtp(
            Gestion(),
            hostname="smtp.test",
            enable_SMTPUTF8=not a.sans_smtputf8,
            tls_context=ctx if starttls else None,
            require_starttls=starttls,
            auth_require_tls=starttls,
            auth_exclude_mechanism=exclus,
            authenticator=authentifier,
            timeout=60,
        )

    async def servir():
        boucle = asyncio.get_running_loop()
        arret = boucle.create_future()
        for s in (signal.SIGTERM, signal.SIGINT):
            boucle.add_signal_handler(s, lambda: arret.done() or arret.set_result(None))
        serveur = await boucle.create_server(
            fabrique, host="127.0.0.1", port=a.port, ssl=ctx if a.implicite else None, reuse_address=True
        )
        port = serveur.sockets[0].getsockname()[1]
        print(f"PORT {port}", flush=True)
        await arret
        serveur.close()
        await serveur.wait_closed()

    try:
        asyncio.run(servir())
    except OSError as e:
        print(f"ERREUR {e}", flush=True)
        sys.exit(1)


if __name__ == "__main__":
    main()
