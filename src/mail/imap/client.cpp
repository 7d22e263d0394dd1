/*
 * IMAP client over one TLS channel. Etat holds the channel, the tag counter, the last SELECT
 * result and a broken marker. Each command goes through commencer, which starts its time allowance
 * and writes the line, then through jusqu_a, which reads responses via a SourceBornee that caps
 * the bytes of that command until the matching tagged answer arrives. Any read or write failure
 * goes through rompre: the channel is closed and the text kept, so every later command fails at
 * once with the same error. logout leaves the client in that broken state, so it has to be the
 * last call.
 */
#include "mail/imap/client.hpp"

#include <algorithm>

#include "mail/imap/chaine.hpp"
#include "mail/imap/lecteur.hpp"
#include "mail/reseau/canal_tls.hpp"

namespace velquin::mail::imap {

namespace {

// The cap is shown in whole MiB rounded down, so the default 64 MiB prints as "64".
std::string texte_plafond(std::size_t plafond) {
    return "Le serveur a envoyé plus de " + std::to_string(plafond / (1024 * 1024)) +
           " Mio en réponse à une seule commande.";
}

// The connection seen through the byte allowance of one command.
class SourceBornee final : public reseau::Source {
public:
    SourceBornee(reseau::Source& dessous, std::size_t plafond) : dessous_(dessous), plafond_(plafond), reste_(plafond) {}

    Resultat<Rien> ligne(std::string& dest, std::size_t max) override {
        // Each line read is bounded by the smaller of the caller's limit and what is left of the
        // allowance. For example, with 100 bytes left and max 1000, a longer line fails as too
        // long; because borne < max, that is reported as the command cap. When borne equals max,
        // the caller's own error passes through unchanged.
        const std::size_t borne = std::min(max, reste_);
        const std::size_t avant = dest.size();
        if (auto r = dessous_.ligne(dest, borne); !r) {
            if (borne < max && r.nature_erreur() == NatureErreur::ligne_trop_longue)
                return erreur(texte_plafond(plafond_));
            return r;
        }
        // The extra 2 counts the line end, which this accounting treats as not stored in `dest`.
        // min keeps reste_ from wrapping below zero.
        reste_ -= std::min(reste_, dest.size() - avant + 2);
        return Rien{};
    }

    Resultat<Rien> octets(std::string& dest, std::size_t n) override {
        // A literal larger than the remaining allowance is refused before any of it is read.
        if (n > reste_) return erreur(texte_plafond(plafond_));
        reste_ -= n;
        return dessous_.octets(dest, n);
    }

private:
    reseau::Source& dessous_;
    std::size_t plafond_;
    std::size_t reste_;
};

// The error of a tagged NO or BAD; nothing for OK.
std::optional<std::string> refus(const Reponse& r) {
    if (r.nom == "NO") return "No Response: " + r.texte;
    if (r.nom == "BAD") return "Bad Response: " + r.texte;
    return std::nullopt;
}

// Stores the first CR or LF found in `trouve`, for the error text.
bool saut_de_ligne(std::string_view texte, char& trouve) {
    for (char c : texte)
        if (c == '\r' || c == '\n') {
            trouve = c;
            return true;
        }
    return false;
}

}  // namespace

struct Client::Etat {
    reseau::CanalTls canal;
    std::uint64_t compteur = 0;
    Selection selection;
    // Set once the stream can't be trusted any more (lost, unreadable).
    std::optional<std::string> rompu;

    // Returns the error so that callers can write `return rompre(...)`.
    Erreur rompre(std::string texte) {
        rompu = texte;
        canal.fermer();
        return erreur(std::move(texte));
    }

    // The counter is incremented before use, so tags run a1, a2 and so on.
    std::string etiquette() { return "a" + std::to_string(++compteur); }

    Resultat<Reponse> lire(reseau::Source& source, std::size_t litteral) {
        auto r = lire_reponse(source, kTailleMaxReponse, litteral);
        // After a parse failure, the stream position within the response is unknown, so the
        // session is broken rather than resumed.
        if (!r) return rompre(r.texte_erreur());
        return r;
    }

    // Opens the exchange of a new command: its time allowance starts now.
    Resultat<Rien> commencer(std::string_view texte) {
        if (rompu) return erreur(*rompu);
        // Restarts the per-command time budget that Delais describes.
        canal.debuter_echange();
        return envoyer(texte);
    }

    Resultat<Rien> envoyer(std::string_view texte) {
        if (rompu) return erreur(*rompu);
        if (auto r = canal.ecrire(texte); !r) return rompre(r.texte_erreur());
        return Rien{};
    }

    // Reads up to the tagged answer of `etiquette`; untagged ones go to the
    // collector. `suite`, when given, is called on a continuation request
    // instead of failing.
    Resultat<Rien> jusqu_a(const std::string& etiquette, reseau::Source& source, const Collecteur& collecteur,
                           const Plafonds& plafonds, const std::function<Resultat<bool>()>& suite = {}) {
        for (;;) {
            auto r = lire(source, plafonds.litteral);
            if (!r) return r.erreur();
            Reponse& rep = *r;
            if (rep.type == TypeReponse::suite) {
                // Without a `suite` handler, a "+" means the two sides disagree on where the
                // command stands, so the session is ended.
                if (!suite) return rompre("Unexpected continuation request");
                auto s = suite();
                if (!s) return s.erreur();
                continue;
            }
            if (rep.type == TypeReponse::etiquetee) {
                // A tagged answer with another tag, such as one left over from an earlier command,
                // is skipped.
                if (rep.etiquette != etiquette) continue;
                if (auto e = refus(rep)) return erreur(std::move(*e));
                return Rien{};
            }
            // With no collector, untagged responses are read and dropped.
            if (collecteur) collecteur(rep);
        }
    }
};

Client::Client(std::unique_ptr<Etat> etat) : etat_(std::move(etat)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
// A moved-from Client has a null etat_ and has nothing to close.
Client::~Client() {
    if (etat_) etat_->canal.fermer();
}

Resultat<Client> Client::connecter(std::string_view hote, std::uint16_t port) {
    return connecter(hote, port, Delais{});
}

Resultat<Client> Client::connecter(std::string_view hote, std::uint16_t port, const Delais& delais) {
    auto canal = reseau::CanalTls::connecter(hote, port, delais.connexion);
    if (!canal) return canal.erreur();
    if (auto r = canal->demarrer_tls(hote, delais.connexion); !r) return r.erreur();
    canal->limiter_inactivite(delais.inactivite);
    canal->limiter_debit(delais.debit_min);
    canal->debuter_echange();
    // The state starts with counter 0, an empty selection and no broken marker.
    auto etat = std::make_unique<Etat>(Etat{std::move(*canal), 0, {}, std::nullopt});
    // The greeting's content is not examined: one line.
    std::string accueil;
    SourceBornee source(etat->canal, kOctetsMaxCommande);
    if (auto r = source.ligne(accueil, kTailleMaxReponse); !r) return r.erreur();
    return Client(std::move(etat));
}

Resultat<Rien> Client::executer(std::string_view commande, const Collecteur& collecteur, const Plafonds& plafonds) {
    // A CR or LF in the command is refused before a tag is taken or anything is written.
    if (char c; saut_de_ligne(commande, c)) return erreur(texte_caractere_invalide(c));
    if (etat_->rompu) return erreur(*etat_->rompu);
    // The tag is used up even if sending then fails.
    const std::string etiquette = etat_->etiquette();
    std::string ligne;
    ligne.reserve(etiquette.size() + commande.size() + 3);
    ligne.append(etiquette).append(" ").append(commande).append("\r\n");
    if (auto r = etat_->commencer(ligne); !r) return r.erreur();
    SourceBornee source(etat_->canal, plafonds.commande);
    return etat_->jusqu_a(etiquette, source, collecteur, plafonds);
}

Resultat<std::vector<Reponse>> Client::executer(std::string_view commande) {
    std::vector<Reponse> gardees;
    auto r = executer(commande, [&](Reponse& rep) { gardees.push_back(std::move(rep)); });
    if (!r) return r.erreur();
    return gardees;
}

Resultat<Rien> Client::login(std::string_view utilisateur, std::string_view mot_de_passe) {
    auto u = chaine_imap(utilisateur);
    if (!u) return u.erreur();
    auto m = chaine_imap(mot_de_passe);
    if (!m) return m.erreur();
    return executer("LOGIN " + *u + " " + *m, {});
}

Resultat<Rien> Client::select(std::string_view dossier) {
    auto d = chaine_imap(dossier);
    if (!d) return d.erreur();
    // The old selection is cleared first, so a failed SELECT leaves an empty selection.
    etat_->selection = {};
    // Only the last of each count is kept, however many the server sends.
    Selection s;
    auto r = executer("SELECT " + *d, [&](Reponse& rep) {
        if (rep.nom == "EXISTS" && rep.numero) s.existe = *rep.numero;
        if (rep.nom == "OK") {
            if (auto v = rep.code_nombre("UIDVALIDITY")) s.uid_validite = v;
            if (auto v = rep.code_nombre("UIDNEXT")) s.uid_suivant = v;
        }
    });
    if (!r) return r.erreur();
    // The collected counts replace the selection only when the tagged answer is OK.
    etat_->selection = s;
    return Rien{};
}

const Selection& Client::selection() const { return etat_->selection; }

Resultat<Rien> Client::append(std::string_view dossier, std::string_view drapeaux, std::string_view message) {
    auto d = chaine_imap(dossier);
    if (!d) return d.erreur();
    // The folder was already checked by chaine_imap, but the flag list is inserted raw and so is
    // checked here.
    if (char c; saut_de_ligne(drapeaux, c)) return erreur(texte_caractere_invalide(c));
    if (etat_->rompu) return erreur(*etat_->rompu);
    const std::string etiquette = etat_->etiquette();
    std::string ligne = etiquette + " APPEND " + *d;
    if (!drapeaux.empty()) ligne.append(" ").append(drapeaux);
    // A synchronising literal announces the message's size in bytes. The server must answer "+"
    // before the bytes are sent.
    ligne.append(" {").append(std::to_string(message.size())).append("}\r\n");
    if (auto r = etat_->commencer(ligne); !r) return r.erreur();
    // The message goes only once the server asked for it, and only once.
    bool envoye = false;
    SourceBornee source(etat_->canal, kOctetsMaxCommande);
    auto r = etat_->jusqu_a(etiquette, source, {}, {}, [&]() -> Resultat<bool> {
        if (envoye) return etat_->rompre("Unexpected continuation request");
        envoye = true;
        if (auto e = etat_->envoyer(message); !e) return e.erreur();
        // The CRLF after the literal ends the APPEND command line.
        if (auto e = etat_->envoyer("\r\n"); !e) return e.erreur();
        return true;
    });
    // The server finished the command without ever asking for the message. What it will read next
    // is unknown, so the session is broken.
    if (r && !envoye) return etat_->rompre("Unexpected completion before the message was sent");
    return r;
}

Resultat<Rien> Client::logout() {
    auto r = executer("LOGOUT", {});
    // The connection is closed and marked lost whatever LOGOUT returned.
    etat_->canal.fermer();
    etat_->rompu = "Connection Lost";
    return r;
}

}  // namespace velquin::mail::imap
