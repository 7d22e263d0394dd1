// "updater": check the manifest, download and verify the package, install
// it over the program file. The check and the download are network work and
// run on the blocking pool; the install runs on the task pool.

#include <memory>
#include <mutex>
#include <optional>

#include "plateforme/base/mise_a_jour.hpp"
#include "plateforme/bureau/greffons/greffon.hpp"
#include "plateforme/bureau/greffons/greffons.hpp"

namespace velquin::bureau {

namespace {

// Shared across operations that run on different pools, so the mutex guards both fields. offerte
// holds the result of the last check, and paquet is set only by a successful download.
struct EtatMaj {
    std::mutex verrou;
    std::optional<plateforme::MiseAJour> offerte;
    std::optional<std::vector<std::uint8_t>> paquet;  // verified
};

// The network lookup runs without holding the lock. Each successful check replaces the offer and
// drops any downloaded package, so an install can only use a package from the current offer. When
// no update is found, the result is null.
Resultat<JsonOrdonne> verifier(const Contexte& ctx, EtatMaj& e) {
    Bureau& b = bureau_de(ctx);
    const auto& c = b.configuration();
    auto r = plateforme::chercher_mise_a_jour(c.mise_a_jour, c.version);
    if (!r) return r.erreur();
    std::lock_guard l(e.verrou);
    e.offerte = *r;
    e.paquet.reset();
    if (!*r) return JsonOrdonne(nullptr);
    const auto& m = **r;
    // An empty date or empty notes is sent as JSON null rather than "".
    return JsonOrdonne{{"currentVersion", c.version_texte},
                       {"version", m.version},
                       {"date", m.date.empty() ? JsonOrdonne() : JsonOrdonne(m.date)},
                       {"body", m.notes.empty() ? JsonOrdonne() : JsonOrdonne(m.notes)}};
}

// The offer is copied under the lock and the download runs without it. The progress lambda adds up
// chunk sizes, so chunks of 400 and 600 out of 1000 emit downloaded 400 and then downloaded 1000.
Resultat<Rien> telecharger(Bureau& b, EtatMaj& e) {
    std::optional<plateforme::MiseAJour> m;
    {
        std::lock_guard l(e.verrou);
        m = e.offerte;
    }
    if (!m) return erreur("Aucune mise à jour à télécharger");
    auto paquet = plateforme::telecharger_mise_a_jour(
        b.configuration().mise_a_jour, *m, [&b, recu = std::uint64_t{0}](std::uint64_t n, std::uint64_t total) mutable {
            recu += n;
            b.emettre("velquin://updater-progress", json_compact(JsonOrdonne{{"downloaded", recu}, {"total", total}}));
        });
    if (!paquet) return paquet.erreur();
    std::lock_guard l(e.verrou);
    // The package is stored only after telecharger_mise_a_jour succeeds; a failed download leaves
    // the previous state untouched.
    e.paquet = std::move(*paquet);
    return Rien{};
}

// The package is taken out of the state before installing, so it is used up even when the install
// fails, and a retry needs another download.
Resultat<Rien> installer(Bureau& b, EtatMaj& e) {
    std::optional<std::vector<std::uint8_t>> paquet;
    {
        std::lock_guard l(e.verrou);
        paquet = std::move(e.paquet);
        e.paquet.reset();
    }
    if (!paquet) return erreur("Aucune mise à jour téléchargée");
    return plateforme::installer_mise_a_jour(*paquet, b.programme());
}

}  // namespace

Greffon greffon_mise_a_jour() {
    Greffon g;
    // One state for the program, shared by the operations.
    auto e = std::make_shared<EtatMaj>();
    constexpr std::string_view kPermission = "updater:default";
    g.operations = {
        {.nom = "plugin:updater|check", .mode = Mode::reseau,
         .operation = operation([e](const Contexte& ctx) { return verifier(ctx, *e); }),
         .permissions = {kPermission}},
        {.nom = "plugin:updater|download", .mode = Mode::reseau,
         .operation = operation([e](const Contexte& ctx) { return telecharger(bureau_de(ctx), *e); }),
         .permissions = {kPermission}},
        {.nom = "plugin:updater|install", .mode = Mode::taches,
         .operation = operation([e](const Contexte& ctx) { return installer(bureau_de(ctx), *e); }),
         .permissions = {kPermission}},
        {.nom = "plugin:updater|download_and_install", .mode = Mode::reseau,
         .operation = operation([e](const Contexte& ctx) -> Resultat<Rien> {
             // The combined operation stops at the first failure and returns that error.
             if (auto r = telecharger(bureau_de(ctx), *e); !r) return r;
             return installer(bureau_de(ctx), *e);
         }),
         .permissions = {kPermission}},
    };
    return g;
}

}  // namespace velquin::bureau
