/*
 * Finds a working Python, installs the image tools into it, and checks them. Both installer_outils
 * and verifier_outils start from trouver_python. Every Python call goes through the local python
 * helper, which captures output and exit status so that each caller decides from the status. The
 * installer keeps a fixed order: the pip packages first, then the Chromium browser that Playwright
 * drives.
 */
#include "lib/moteur/outils.hpp"

#include "lib/fichiers/chemins.hpp"
#include "lib/moteur/environnement.hpp"
#include "lib/systeme/lignes.hpp"
#include "lib/systeme/processus.hpp"
#include "lib/moteur/reglages.hpp"
#include "lib/texte/utf8.hpp"

namespace velquin {

// The probe passes only when Pillow imports and Playwright can really start and close Chromium, so
// a missing browser also fails it.
const std::string_view kScriptSonde =
    "import PIL, playwright.sync_api as p\nwith p.sync_playwright() as w:\n  b=w.chromium.launch(); b.close()";

void to_json(JsonOrdonne& j, const VerificationOutils& v) {
    j = JsonOrdonne::object();
    j["python"] = v.python ? JsonOrdonne(*v.python) : JsonOrdonne(nullptr);
    j["images"] = v.images;
}

namespace {

Resultat<Capture> python(const std::filesystem::path& chemin, std::initializer_list<std::string_view> arguments) {
    auto commande = commande_outil(chemin.native());
    for (auto a : arguments) commande.arg(std::string(a));
    return executer_capture(std::move(commande));
}

}  // namespace

std::optional<std::filesystem::path> trouver_python() {
    const std::string recherche = chemin_etendu();
    // A candidate found on the path that fails "--version" is skipped, so a broken python3 falls
    // back to python.
    for (const char* nom : {"python3", "python"}) {
        auto chemin = chercher_executable(nom, recherche);
        if (!chemin) continue;
        auto version = python(*chemin, {"--version"});
        if (version && reussite(version->statut)) return chemin;
    }
    return std::nullopt;
}

std::string derniere_ligne(std::string_view octets) {
    std::string texte = utf8_remplacer(octets);
    retirer_fin_de_ligne(texte);
    // Example: "a\nb\n" loses its final line end and becomes "a\nb", and the text after the last
    // newline is "b"; with no newline the whole text is returned.
    auto saut = texte.rfind('\n');
    return saut == std::string::npos ? texte : texte.substr(saut + 1);
}

Resultat<Rien> installer_outils() {
    auto chemin = trouver_python();
    if (!chemin)
        return erreur("Python n'est pas installé : installe-le d'abord depuis " + std::string(kDomainePython) + ".");
    auto premier = python(*chemin, {"-m", "pip", "install", "--user", "--upgrade", "pillow", "playwright"});
    if (!premier) return premier.erreur();
    // When the plain user install fails, the retry adds pip's --break-system-packages, which
    // overrides an externally managed environment; only the retry's last error line is reported.
    if (!reussite(premier->statut)) {
        auto second =
            python(*chemin, {"-m", "pip", "install", "--user", "--break-system-packages", "pillow", "playwright"});
        if (!second) return second.erreur();
        if (!reussite(second->statut)) return erreur("L'installation a échoué : " + derniere_ligne(second->erreurs));
    }
    auto navigateur = python(*chemin, {"-m", "playwright", "install", "chromium"});
    if (!navigateur) return navigateur.erreur();
    if (!reussite(navigateur->statut))
        return erreur("Le navigateur des images n'a pas pu s'installer. Réessaie avec une bonne connexion.");
    return Rien{};
}

VerificationOutils verifier_outils() {
    VerificationOutils v;
    auto chemin = trouver_python();
    if (!chemin) return v;
    if (auto version = python(*chemin, {"--version"})) {
        // Older Python versions print their version on the error stream, so that stream is read
        // when standard output is empty.
        const std::string& brut = version->sortie.empty() ? version->erreurs : version->sortie;
        v.python = std::string(rogner(utf8_remplacer(brut)));
    }
    auto sonde = python(*chemin, {"-c", kScriptSonde});
    v.images = sonde && reussite(sonde->statut);
    return v;
}

}  // namespace velquin
