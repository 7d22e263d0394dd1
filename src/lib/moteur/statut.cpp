/*
 * Asks the engine about its sign-in, signs it out, and installs it. claude_statut runs "auth
 * status" and passes the captured output to lire_statut_claude. That function turns any readable
 * JSON into a StatutClaude; unreadable output still reports an installed engine that is not signed
 * in.
 */
#include "lib/moteur/statut.hpp"

#include "lib/moteur/environnement.hpp"
#include "lib/systeme/processus.hpp"
#include "lib/moteur/reglages.hpp"

namespace velquin {

void to_json(JsonOrdonne& j, const StatutClaude& s) {
    j = JsonOrdonne::object();
    j["installe"] = s.installe;
    j["connecte"] = s.connecte;
    j["compte"] = s.compte ? JsonOrdonne(*s.compte) : JsonOrdonne(nullptr);
    j["methode"] = s.methode ? JsonOrdonne(*s.methode) : JsonOrdonne(nullptr);
}

StatutClaude lire_statut_claude(std::string_view sortie) {
    StatutClaude s;
    // The caller has already found the engine, so installe is set before parsing; a parse failure
    // returns this partial status.
    s.installe = true;
    Json j = Json::parse(sortie, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return s;
    auto membre = [&](const char* nom) -> const Json* {
        auto it = j.find(nom);
        return it == j.end() ? nullptr : &*it;
    };
    if (auto m = membre("loggedIn")) s.connecte = m->is_boolean() && m->get<bool>();
    // The first string among email, account and orgName wins; a member that is not a string is
    // passed over.
    for (const char* nom : {"email", "account", "orgName"})
        if (auto m = membre(nom); m && m->is_string()) {
            s.compte = m->get<std::string>();
            break;
        }
    if (auto m = membre("authMethod"); m && m->is_string()) s.methode = m->get<std::string>();
    return s;
}

StatutClaude claude_statut() {
    auto moteur = trouver_claude();
    if (!moteur) return {};
    auto commande = commande_outil(moteur->native());
    commande.arg("auth").arg("status");
    auto capture = executer_capture(std::move(commande));
    // A failed capture is read as empty text, which fails to parse and yields installed but not
    // signed in.
    return lire_statut_claude(capture ? std::string_view(capture->sortie) : std::string_view());
}

Resultat<Rien> claude_deconnexion() {
    auto moteur = trouver_claude();
    if (!moteur) return erreur("Claude n'est pas installé.");
    auto commande = commande_outil(moteur->native());
    commande.arg("auth").arg("logout");
    if (auto r = executer_enfant(commande); !r) return r.erreur();
    return Rien{};
}

// The file comes from mktemp and is removed on exit; curl allows only HTTPS, even on redirects,
// with TLS 1.2 or newer; bash runs the file only if curl succeeded. The "bash" argument fills $0,
// so the address arrives as $1.
const std::string_view kScriptInstallation =
    "f=$(mktemp) || exit 1\n"
    "trap 'rm -f \"$f\"' EXIT\n"
    "curl --proto '=https' --proto-redir '=https' --tlsv1.2 -fsSL -o \"$f\" -- \"$1\" || exit 1\n"
    "/bin/bash \"$f\"\n";

Resultat<Rien> claude_installer() {
    auto commande = commande_outil("/bin/bash");
    commande.arg("-c").arg(std::string(kScriptInstallation)).arg("bash").arg(adresse_script_installation());
    auto statut = executer_enfant(commande);
    if (!statut) return statut.erreur();
    // A zero exit is not enough: the engine must also be findable afterwards.
    if (!reussite(*statut) || !trouver_claude()) return erreur("L'installation n'a pas abouti.");
    return Rien{};
}

}  // namespace velquin
