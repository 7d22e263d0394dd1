// "updater": check the manifest, download and verify the package, install
// it over the program file. Network work runs on the blocking pool.

#include <memory>
#include <mutex>
#include <optional>

#include "plateforme/base/mise_a_jour.hpp"
#include "plateforme/bureau/constructeur.hpp"
#include "plateforme/bureau/greffons/reponses.hpp"

namespace velquin::bureau {

namespace {

struct EtatMaj {
    std::mutex verrou;
    std::optional<plateforme::MiseAJour> offerte;
    std::optional<std::vector<std::uint8_t>> paquet;  // verified
};

// Runs `f` as a task; its result answers the call.
template <class F>
void en_tache(AppelGreffon& a, F f) {
    a.bureau.services().runtime->lancer([f, repondre = a.repondre]() mutable { repondre(f()); });
}

Reponse telecharger(Bureau* b, std::shared_ptr<EtatMaj> e) {
    std::optional<plateforme::MiseAJour> m;
    {
        std::lock_guard l(e->verrou);
        m = e->offerte;
    }
    if (!m) return Reponse::echec("Aucune mise à jour à télécharger");
    auto paquet = plateforme::telecharger_mise_a_jour(
        b->configuration().mise_a_jour, *m, [b, recu = std::uint64_t{0}](std::uint64_t n, std::uint64_t total) mutable {
            recu += n;
            b->emettre("velquin://updater-progress", json_compact(JsonOrdonne{{"downloaded", recu}, {"total", total}}));
        });
    if (!paquet) return Reponse::echec(paquet.texte_erreur());
    std::lock_guard l(e->verrou);
    e->paquet = std::move(*paquet);
    return Reponse::valeur("null");
}

Reponse installer(Bureau* b, std::shared_ptr<EtatMaj> e) {
    std::optional<std::vector<std::uint8_t>> paquet;
    {
        std::lock_guard l(e->verrou);
        paquet = std::move(e->paquet);
        e->paquet.reset();
    }
    if (!paquet) return Reponse::echec("Aucune mise à jour téléchargée");
    auto r = plateforme::installer_mise_a_jour(*paquet, b->programme());
    return r ? Reponse::valeur("null") : Reponse::echec(r.texte_erreur());
}

}  // namespace

Greffon greffon_mise_a_jour() {
    Greffon g;
    // One state for the program, shared by the operations.
    auto e = std::make_shared<EtatMaj>();
    g.operations["plugin:updater|check"] = [e](AppelGreffon& a) {
        Bureau* b = &a.bureau;
        en_tache(a, [b, e] {
            const auto& c = b->configuration();
            auto r = b->services().runtime->attendre_bloquant(
                [&] { return plateforme::chercher_mise_a_jour(c.mise_a_jour, c.version); });
            if (!r) return Reponse::echec(r.texte_erreur());
            std::lock_guard l(e->verrou);
            e->offerte = *r;
            e->paquet.reset();
            if (!*r) return Reponse::valeur("null");
            const auto& m = **r;
            return Reponse::valeur(json_compact(JsonOrdonne{{"currentVersion", c.version_texte},
                                                            {"version", m.version},
                                                            {"date", m.date.empty() ? JsonOrdonne() : JsonOrdonne(m.date)},
                                                            {"body", m.notes.empty() ? JsonOrdonne() : JsonOrdonne(m.notes)}}));
        });
    };
    g.operations["plugin:updater|download"] = [e](AppelGreffon& a) {
        Bureau* b = &a.bureau;
        en_tache(a, [b, e] { return b->services().runtime->attendre_bloquant([&] { return telecharger(b, e); }); });
    };
    g.operations["plugin:updater|install"] = [e](AppelGreffon& a) {
        Bureau* b = &a.bureau;
        en_tache(a, [b, e] { return installer(b, e); });
    };
    g.operations["plugin:updater|download_and_install"] = [e](AppelGreffon& a) {
        Bureau* b = &a.bureau;
        en_tache(a, [b, e] {
            Reponse r = b->services().runtime->attendre_bloquant([&] { return telecharger(b, e); });
            return r.succes ? installer(b, e) : r;
        });
    };
    return g;
}

}  // namespace velquin::bureau
