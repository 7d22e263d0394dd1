/*
 * Drives one SMTP session over a CanalTls. ouvrir connects, secures the link, reads the greeting,
 * sends EHLO and authenticates, then hands the state to a Connexion whose noop, envoyer and quit
 * run commands through Etat. Each command restarts the channel's exchange allowance, writes one
 * line and reads one reply. A network, TLS or reply-parse failure closes the channel and is kept
 * in rompu, so later commands return that same text without touching the network.
 */
#include "mail/smtp/client.hpp"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <set>

#include "lib/texte/base64.hpp"
#include "mail/reseau/canal_tls.hpp"
#include "mail/smtp/data.hpp"

namespace velquin::mail::smtp {

namespace {

constexpr std::string_view kFerme = "transport has been shut down";

// With an empty cause only the kind comes back, as for kFerme; otherwise it is "kind: cause".
Erreur genre(std::string_view type, std::string_view cause) {
    std::string t(type);
    if (!cause.empty()) t.append(": ").append(cause);
    return erreur(std::move(t));
}

// Only called on non-positive replies, which lire_reponse limits to 4xx or 5xx: 451 "try later"
// gives "transient error (451): try later", and any 5xx gives a permanent error.
Erreur erreur_code(const Reponse& r) {
    const std::string type = std::string(r.transitoire() ? "transient error (" : "permanent error (") +
                             std::to_string(r.code) + ")";
    return genre(type, r.message());
}

// The name goes into the EHLO line, so "localhost" replaces a failed call, an empty name, or one
// holding a space, a control byte or a non-ASCII byte; writing at most 255 bytes into the zeroed
// buffer keeps it terminated.
std::string nom_machine() {
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return "localhost";
    for (const char* c = buf; *c; ++c)
        if (static_cast<unsigned char>(*c) <= 0x20 || static_cast<unsigned char>(*c) >= 0x7f) return "localhost";
    return buf;
}

std::string majuscules(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

bool ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// An envelope address can't hold what would end or break the command line.
bool adresse_sure(std::string_view s) {
    return std::none_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f || c == '<' || c == '>';
    });
}

}  // namespace

struct Connexion::Etat {
    reseau::CanalTls canal;
    std::set<std::string> extensions;  // EHLO keywords, upper-cased
    std::set<std::string> mecanismes;  // AUTH mechanisms, upper-cased
    bool ferme = false;
    // Set once the connection failed (network, time limit, unreadable reply):
    // it gets no further command, QUIT included.
    std::optional<std::string> rompu;

    // Stores the text for later commands and closes the channel before handing the error back.
    Erreur rompre(Erreur e) {
        rompu = e.texte;
        canal.fermer();
        return e;
    }

    Erreur echec_reseau(const Erreur& e) {
        if (canal.dernier_echec() == reseau::Echec::tls) return rompre(genre("tls error", e.texte));
        return rompre(genre("network error", e.texte));
    }

    // A failure the channel reports becomes a network or TLS error; otherwise bytes arrived but
    // formed no valid reply, which also breaks the connection.
    Resultat<Reponse> lire() {
        auto r = lire_reponse(canal);
        if (!r) {
            if (canal.dernier_echec() != reseau::Echec::aucun) return echec_reseau(r.erreur());
            return rompre(genre("response error", r.texte_erreur()));
        }
        return r;
    }

    // Each command is one exchange, bounded as a whole.
    Resultat<Reponse> commande(std::string_view ligne) {
        if (rompu) return erreur(*rompu);
        // Restarting here gives each command its own budget: the idle limit plus one second per
        // debit_min bytes.
        canal.debuter_echange();
        if (auto w = canal.ecrire(ligne); !w) return echec_reseau(w.erreur());
        return lire();
    }

    // The command and a positive reply, else the error of its code.
    Resultat<Reponse> commande_positive(std::string_view ligne) {
        auto r = commande(ligne);
        if (r && !r->positive()) return erreur_code(*r);
        return r;
    }

    // Reply lines after the first carry keywords and parameters. Both sets are rebuilt, so the
    // EHLO after STARTTLS replaces what the plain-text one offered.
    Resultat<Rien> ehlo() {
        auto r = commande_positive("EHLO " + nom_machine() + "\r\n");
        if (!r) return r.erreur();
        extensions.clear();
        mecanismes.clear();
        for (std::size_t i = 1; i < r->lignes.size(); ++i) {
            const std::string ligne = majuscules(r->lignes[i]);
            std::size_t pos = 0;
            std::vector<std::string> mots;
            while (pos < ligne.size()) {
                const auto fin = std::min(ligne.find(' ', pos), ligne.size());
                if (fin > pos) mots.push_back(ligne.substr(pos, fin - pos));
                pos = fin + 1;
            }
            if (mots.empty()) continue;
            std::string cle = mots[0];
            // "AUTH=LOGIN" adds LOGIN as a mechanism but not AUTH as an extension; "AUTH PLAIN
            // LOGIN" adds AUTH and both mechanisms.
            if (cle.rfind("AUTH=", 0) == 0) {
                mecanismes.insert(cle.substr(5));
                continue;
            }
            extensions.insert(cle);
            if (cle == "AUTH")
                for (std::size_t k = 1; k < mots.size(); ++k) mecanismes.insert(mots[k]);
        }
        return Rien{};
    }

    Resultat<Rien> authentifier(const Parametres& p) {
        // PLAIN wins when both are offered; its token is NUL, user, NUL, password, sent
        // base64-encoded in one command.
        if (mecanismes.count("PLAIN")) {
            std::string jeton;
            jeton.push_back('\0');
            jeton.append(p.utilisateur).push_back('\0');
            jeton.append(p.mot_de_passe);
            auto r = commande_positive("AUTH PLAIN " + base64_encoder(jeton) + "\r\n");
            if (!r) return r.erreur();
            return Rien{};
        }
        // User and password follow as two more base64 lines, and each must get a 2xx or 3xx reply.
        if (mecanismes.count("LOGIN")) {
            auto r = commande_positive("AUTH LOGIN\r\n");
            if (!r) return r.erreur();
            r = commande_positive(base64_encoder(p.utilisateur) + "\r\n");
            if (!r) return r.erreur();
            r = commande_positive(base64_encoder(p.mot_de_passe) + "\r\n");
            if (!r) return r.erreur();
            return Rien{};
        }
        return genre("internal client error", "No compatible authentication mechanism was found");
    }
};

Connexion::Connexion(std::unique_ptr<Etat> etat) : etat_(std::move(etat)) {}
Connexion::Connexion(Connexion&&) noexcept = default;
Connexion& Connexion::operator=(Connexion&&) noexcept = default;
Connexion::~Connexion() {
    if (etat_) etat_->canal.fermer();
}

Resultat<Connexion> Connexion::ouvrir(const Parametres& p) {
    // Parametres holds whole seconds. This one value bounds connecting, each TLS handshake and
    // idle reads or writes.
    const auto delai = std::chrono::duration_cast<std::chrono::milliseconds>(p.delai);
    auto c = reseau::CanalTls::connecter(p.hote, p.port, delai);
    if (!c) return genre("Connection error", c.texte_erreur());
    c->limiter_inactivite(delai);
    c->limiter_debit(p.debit_min);
    // Opens the allowance for the handshake and greeting, which do not go through commande.
    c->debuter_echange();
    auto etat = std::make_unique<Etat>(Etat{std::move(*c), {}, {}, false, std::nullopt});
    Etat& e = *etat;
    // Port 465 speaks TLS from the first byte, so the handshake comes before the greeting is read.
    if (p.port == 465) {
        if (auto t = e.canal.demarrer_tls(p.hote, delai); !t) return genre("tls error", t.texte_erreur());
    }
    auto accueil = e.lire();
    if (!accueil) return accueil.erreur();
    if (!accueil->positive()) return erreur_code(*accueil);
    if (auto r = e.ehlo(); !r) return r.erreur();
    if (!e.canal.chiffree()) {
        // No plain-text fallback.
        if (!e.extensions.count("STARTTLS"))
            return genre("internal client error", "STARTTLS is not supported on this server");
        // The handshake starts only after a positive STARTTLS reply, and EHLO is then sent again
        // over TLS.
        if (auto r = e.commande_positive("STARTTLS\r\n"); !r) return r.erreur();
        if (auto t = e.canal.demarrer_tls(p.hote, delai); !t) return genre("tls error", t.texte_erreur());
        if (auto r = e.ehlo(); !r) return r.erreur();
    }
    // Either way, authentication runs only once the channel is encrypted.
    if (auto r = e.authentifier(p); !r) return r.erreur();
    return Connexion(std::move(etat));
}

Resultat<Reponse> Connexion::noop() {
    if (etat_->ferme) return genre(kFerme, "");
    return etat_->commande("NOOP\r\n");
}

Resultat<Rien> Connexion::quit() {
    if (etat_->ferme) return genre(kFerme, "");
    // QUIT is not sent after a break, but the session is still marked ended, so the next call
    // reports kFerme.
    if (etat_->rompu) {
        etat_->ferme = true;
        return erreur(*etat_->rompu);
    }
    auto r = etat_->commande_positive("QUIT\r\n");
    // The session ends and the channel closes even when QUIT itself failed.
    etat_->ferme = true;
    etat_->canal.fermer();
    if (!r) return r.erreur();
    return Rien{};
}

bool Connexion::smtputf8() const { return etat_->extensions.count("SMTPUTF8") > 0; }

Resultat<Rien> Connexion::envoyer(std::string_view expediteur, const std::vector<std::string>& destinataires,
                                  std::string_view message) {
    Etat& e = *etat_;
    // Every check up to the MAIL command runs before anything is written, so a bad address or
    // missing SMTPUTF8 sends nothing.
    if (e.ferme) return genre(kFerme, "");
    if (e.rompu) return erreur(*e.rompu);
    if (destinataires.empty()) return genre("internal client error", "missing destination address");
    bool non_ascii = !ascii(expediteur);
    if (!adresse_sure(expediteur)) return genre("internal client error", "invalid address");
    for (const auto& d : destinataires) {
        if (!adresse_sure(d)) return genre("internal client error", "invalid address");
        non_ascii = non_ascii || !ascii(d);
    }
    if (non_ascii && !smtputf8())
        return genre("internal client error", "Envelope contains non-ascii chars but server does not support SMTPUTF8");

    std::string mail = "MAIL FROM:<" + std::string(expediteur) + ">";
    // BODY=8BITMIME is added only for a body with a non-ASCII byte when the server announced
    // 8BITMIME. SMTPUTF8 is added only for a non-ASCII envelope, whose support was checked above.
    if (!ascii(message) && e.extensions.count("8BITMIME")) mail.append(" BODY=8BITMIME");
    if (non_ascii) mail.append(" SMTPUTF8");
    if (auto r = e.commande_positive(mail + "\r\n"); !r) return r.erreur();
    // The first refused recipient ends the call with that reply's error, and DATA is not sent.
    for (const auto& d : destinataires)
        if (auto r = e.commande_positive("RCPT TO:<" + d + ">\r\n"); !r) return r.erreur();
    if (auto r = e.commande_positive("DATA\r\n"); !r) return r.erreur();
    // The body goes out a piece at a time: never a whole second copy.
    auto ecrit = ecrire_data(message, kMorceauData, [&](std::string_view morceau) -> Resultat<Rien> {
        // The body pieces and the final reply start no new exchange. They count against the
        // allowance begun by the DATA command, which grows with each byte written.
        if (auto w = e.canal.ecrire(morceau); !w) return e.echec_reseau(w.erreur());
        return Rien{};
    });
    if (!ecrit) return ecrit.erreur();
    auto fin = e.lire();
    if (!fin) return fin.erreur();
    if (!fin->positive()) return erreur_code(*fin);
    return Rien{};
}

}  // namespace velquin::mail::smtp
