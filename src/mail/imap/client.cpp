#include "mail/imap/client.hpp"

#include "mail/imap/chaine.hpp"
#include "mail/imap/lecteur.hpp"
#include "mail/reseau/connexion.hpp"

namespace velquin::mail::imap {

struct Client::Etat {
    reseau::Connexion connexion;
    std::uint64_t compteur = 0;
    Selection selection;
    // Set once the stream can't be trusted any more (lost, unreadable).
    std::optional<std::string> rompu;

    Erreur rompre(std::string texte) {
        rompu = texte;
        connexion.fermer();
        return erreur(std::move(texte));
    }

    std::string etiquette() { return "a" + std::to_string(++compteur); }

    Resultat<Reponse> lire() {
        auto r = lire_reponse(connexion);
        if (!r) return rompre(r.texte_erreur());
        return r;
    }

    Resultat<Rien> envoyer(std::string_view texte) {
        if (rompu) return erreur(*rompu);
        if (auto r = connexion.ecrire(texte); !r) return rompre(r.texte_erreur());
        return Rien{};
    }

    // Reads up to the tagged answer of `etiquette`; untagged ones are gathered.
    Resultat<std::vector<Reponse>> jusqu_a(const std::string& etiquette) {
        std::vector<Reponse> gardees;
        for (;;) {
            auto r = lire();
            if (!r) return r.erreur();
            Reponse& rep = *r;
            if (rep.genre == Reponse::Genre::Suite) return rompre("Unexpected continuation request");
            if (rep.genre == Reponse::Genre::Etiquetee) {
                if (rep.etiquette != etiquette) continue;
                if (rep.nom == "NO") return erreur("No Response: " + rep.texte);
                if (rep.nom == "BAD") return erreur("Bad Response: " + rep.texte);
                return gardees;
            }
            gardees.push_back(std::move(rep));
        }
    }
};

Client::Client(std::unique_ptr<Etat> etat) : etat_(std::move(etat)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() {
    if (etat_) etat_->connexion.fermer();
}

Resultat<Client> Client::connecter(std::string_view hote, std::uint16_t port) {
    return connecter(hote, port, Delais{});
}

Resultat<Client> Client::connecter(std::string_view hote, std::uint16_t port, const Delais& delais) {
    auto connexion = reseau::Connexion::connecter(hote, port, delais.connexion);
    if (!connexion) return connexion.erreur();
    if (auto r = connexion->demarrer_tls(hote, delais.connexion); !r) return r.erreur();
    connexion->limiter_inactivite(delais.inactivite);
    auto etat = std::make_unique<Etat>(Etat{std::move(*connexion), 0, {}, std::nullopt});
    // The greeting's content is not examined: one line.
    std::string accueil;
    if (auto r = etat->connexion.ligne(accueil, kTailleMaxReponse); !r) return r.erreur();
    return Client(std::move(etat));
}

Resultat<std::vector<Reponse>> Client::executer(std::string_view commande) {
    for (char c : commande)
        if (c == '\r' || c == '\n') return erreur(texte_caractere_invalide(c));
    if (etat_->rompu) return erreur(*etat_->rompu);
    const std::string etiquette = etat_->etiquette();
    std::string ligne;
    ligne.reserve(etiquette.size() + commande.size() + 3);
    ligne.append(etiquette).append(" ").append(commande).append("\r\n");
    if (auto r = etat_->envoyer(ligne); !r) return r.erreur();
    return etat_->jusqu_a(etiquette);
}

Resultat<Rien> Client::login(std::string_view utilisateur, std::string_view mot_de_passe) {
    auto u = chaine_imap(utilisateur);
    if (!u) return u.erreur();
    auto m = chaine_imap(mot_de_passe);
    if (!m) return m.erreur();
    auto r = executer("LOGIN " + *u + " " + *m);
    if (!r) return r.erreur();
    return Rien{};
}

Resultat<Rien> Client::select(std::string_view dossier) {
    auto d = chaine_imap(dossier);
    if (!d) return d.erreur();
    etat_->selection = {};
    auto r = executer("SELECT " + *d);
    if (!r) return r.erreur();
    Selection s;
    for (const Reponse& rep : *r) {
        if (rep.nom == "EXISTS" && rep.numero) s.existe = *rep.numero;
        if (rep.nom == "OK") {
            if (auto v = rep.code_nombre("UIDVALIDITY")) s.uid_validite = v;
            if (auto v = rep.code_nombre("UIDNEXT")) s.uid_suivant = v;
        }
    }
    etat_->selection = s;
    return Rien{};
}

const Selection& Client::selection() const { return etat_->selection; }

Resultat<Rien> Client::append(std::string_view dossier, std::string_view drapeaux, std::string_view message) {
    auto d = chaine_imap(dossier);
    if (!d) return d.erreur();
    for (char c : drapeaux)
        if (c == '\r' || c == '\n') return erreur(texte_caractere_invalide(c));
    if (etat_->rompu) return erreur(*etat_->rompu);
    const std::string etiquette = etat_->etiquette();
    std::string ligne = etiquette + " APPEND " + *d;
    if (!drapeaux.empty()) ligne.append(" ").append(drapeaux);
    ligne.append(" {").append(std::to_string(message.size())).append("}\r\n");
    if (auto r = etat_->envoyer(ligne); !r) return r.erreur();
    // The message goes only once the server asked for it.
    for (;;) {
        auto r = etat_->lire();
        if (!r) return r.erreur();
        if (r->genre == Reponse::Genre::Suite) break;
        if (r->genre == Reponse::Genre::Etiquetee && r->etiquette == etiquette) {
            if (r->nom == "NO") return erreur("No Response: " + r->texte);
            if (r->nom == "BAD") return erreur("Bad Response: " + r->texte);
            return etat_->rompre("Unexpected completion before the message was sent");
        }
    }
    if (auto r = etat_->envoyer(message); !r) return r.erreur();
    if (auto r = etat_->envoyer("\r\n"); !r) return r.erreur();
    auto fin = etat_->jusqu_a(etiquette);
    if (!fin) return fin.erreur();
    return Rien{};
}

Resultat<Rien> Client::logout() {
    auto r = executer("LOGOUT");
    etat_->connexion.fermer();
    etat_->rompu = "Connection Lost";
    if (!r) return r.erreur();
    return Rien{};
}

}  // namespace velquin::mail::imap
