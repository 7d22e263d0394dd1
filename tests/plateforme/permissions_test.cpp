// Grants of the window: plugin calls, URLs and paths the page may open,
// and the local-file scope.

#include <gtest/gtest.h>

#include <filesystem>

#include "plateforme/base/configuration.hpp"
#include "plateforme/base/motifs_url.hpp"
#include "plateforme/base/permissions.hpp"
#include "plateforme/base/portee_fichiers.hpp"
#include "support.hpp"

namespace velquin::plateforme {
namespace {

TEST(Permissions, ListeDesUrls) {
    // Every granted pattern reads; what each allows is checked below by URL.
    for (const auto& u : urls_ouvrables()) EXPECT_TRUE(MotifUrl::lire(u)) << u;
}

TEST(Permissions, MotifsUrl) {
    struct Cas {
        const char* motif;
        const char* url;
        bool accepte;
    };
    // The query-string case shows the wildcard is matched against the parsed host, not the raw URL
    // text.
    const Cas cas[] = {
        {"https://*.anthropic.com/*", "https://docs.anthropic.com/fr/api", true},
        {"https://*.anthropic.com/*", "https://anthropic.com/", false},
        {"https://*.anthropic.com/*", "https://evil.com/?x=.anthropic.com/", false},
        {"https://*.anthropic.com/*", "https://evilanthropic.com/", false},
        {"https://*.anthropic.com/*", "http://docs.anthropic.com/", false},
        {"https://claude.ai/*", "https://CLAUDE.ai", true},
        {"https://claude.ai/*", "https://claude.ai.evil.com/", false},
        {"https://claude.ai/*", "https://user@claude.ai:443/x", true},
        {"https://claude.ai/*", "https://claude.ai@evil.com/", false},
        {"https://*", "https://n-importe-quel.hote/chemin?q#f", true},
        {"https://*", "https:///sans-hote", false},
        {"mailto:*", "mailto:a@b.fr", true},
        {"mailto:*", "MAILTO:a@b.fr", true},
        {"sms:*", "sms:+33600000000", true},
        {"https://*", "https://a.fr/\nx", false},
        {"https://*", "javascript:alert(1)", false},
    };
    // ASSERT stops at the first pattern that fails to read, since accepte is then reached through
    // the parsed result.
    for (const auto& c : cas) {
        auto m = MotifUrl::lire(c.motif);
        ASSERT_TRUE(m) << c.motif;
        EXPECT_EQ(m->accepte(c.url), c.accepte) << c.motif << " / " << c.url;
    }
}

// appel_permis is true only when the named window holds a grant for at least one of the
// permissions the call lists. Each refused case below changes a single input: the permission, the
// window label, or the boolean flag.
TEST(Permissions, AppelsDesGreffons) {
    auto config = configuration_application();
    const auto& g = config.autorisations;
    using P = std::vector<std::string_view>;
    EXPECT_TRUE(appel_permis(g, "main", true, P{"dialog:default"}));
    EXPECT_TRUE(appel_permis(g, "main", true, P{"process:allow-restart"}));
    EXPECT_TRUE(appel_permis(g, "main", true, P{"updater:default"}));
    // Any one of the listed permissions is enough.
    EXPECT_TRUE(appel_permis(g, "main", true, P{"process:allow-exit", "opener:allow-open-url"}));
    EXPECT_FALSE(appel_permis(g, "main", true, P{"process:allow-exit"}));
    EXPECT_FALSE(appel_permis(g, "main", true, P{"fs:default"}));
    // An empty permission list is refused: "any one of" over no permissions is false.
    EXPECT_FALSE(appel_permis(g, "main", true, P{}));
    EXPECT_FALSE(appel_permis(g, "autre", true, P{"dialog:default"}));
    EXPECT_FALSE(appel_permis(g, "main", false, P{"dialog:default"}));
}

// For the main window, http, https, mailto, tel and sms URLs open with any host. ftp, file,
// javascript, smb and the empty string do not. Another window label is refused even for a URL main
// may open.
TEST(Permissions, UrlsOuvrables) {
    auto g = configuration_application().autorisations;
    for (const char* oui : {"https://exemple.org/x", "http://exemple.org", "mailto:a@b.fr", "tel:+331", "sms:+336",
                            "https://admin.shopify.com/store/x"})
        EXPECT_TRUE(url_ouvrable(g, "main", oui)) << oui;
    for (const char* non : {"ftp://exemple.org/x", "file:///etc/passwd", "javascript:alert(1)", "smb://h/x", ""})
        EXPECT_FALSE(url_ouvrable(g, "main", non)) << non;
    EXPECT_FALSE(url_ouvrable(g, "autre", "https://exemple.org/"));
}

// HOME points to a temporary directory and XDG_DOCUMENTS_DIR is cleared, so the scope resolves
// under it: the checks below show it is Documents/Pelmora there. The setup adds a file inside, a
// secret outside, a link from inside to that secret, and a sibling directory whose name begins
// with the same letters.
TEST(Permissions, CheminsDansLaPortee) {
    test::DossierTemporaire d;
    test::Variable home("HOME", d.chemin().string());
    test::Variable docs("XDG_DOCUMENTS_DIR", std::nullopt);
    auto base = d / "Documents" / "Pelmora";
    std::filesystem::create_directories(base / "marques");
    test::ecrire_tout(base / "marques" / "a.png", "png");
    test::ecrire_tout(d / "secret.txt", "secret");
    std::filesystem::create_symlink(d / "secret.txt", base / "lien");
    std::filesystem::create_directories(d / "Documents" / "Pelmora2");
    auto g = configuration_application().autorisations;

    EXPECT_TRUE(chemin_ouvrable(g, "main", base / "marques" / "a.png"));
    EXPECT_TRUE(chemin_ouvrable(g, "main", base));
    EXPECT_FALSE(chemin_ouvrable(g, "main", d / "secret.txt"));
    // The link lies inside the scope, but its target does not, so the check follows links before
    // comparing.
    EXPECT_FALSE(chemin_ouvrable(g, "main", base / "lien"));
    // Reaching the sibling through ".." is refused, and Pelmora2 also shows the test is not a
    // plain string-prefix match.
    EXPECT_FALSE(chemin_ouvrable(g, "main", base / ".." / "Pelmora2"));
    EXPECT_FALSE(chemin_ouvrable(g, "main", d / "Documents" / "Pelmora2"));
    // A relative path is refused outright, even one spelling a path that exists inside the scope.
    EXPECT_FALSE(chemin_ouvrable(g, "main", "Documents/Pelmora/marques/a.png"));

    const auto& portee = configuration_application().portee_fichiers;
    // On success resoudre_fichier_local gives the canonical path. Out-of-scope paths give "Accès
    // refusé", and a missing file inside the scope gives "Fichier introuvable".
    auto ok = resoudre_fichier_local((base / "marques" / "a.png").string(), portee);
    ASSERT_TRUE(ok) << ok.texte_erreur();
    EXPECT_EQ(*ok, std::filesystem::canonical(base / "marques" / "a.png"));
    EXPECT_EQ(resoudre_fichier_local((base / "lien").string(), portee).texte_erreur(), "Accès refusé");
    EXPECT_EQ(resoudre_fichier_local((base / "marques" / ".." / ".." / ".." / "secret.txt").string(), portee)
                  .texte_erreur(),
              "Accès refusé");
    EXPECT_EQ(resoudre_fichier_local((base / "absent.png").string(), portee).texte_erreur(), "Fichier introuvable");
    EXPECT_FALSE(resoudre_fichier_local("relatif.png", portee));
}

TEST(Configuration, CoherenteAvecSesUsages) {
    // Both update variables are cleared while the test runs, so a value set in the environment
    // cannot change the endpoint and local-HTTP checks below.
    test::Variable point("VELQUIN_MAJ_POINT", std::nullopt);
    test::Variable http("VELQUIN_MAJ_HTTP_LOCAL", std::nullopt);
    auto c = configuration_application();
    // The version the build names, readable as a semantic version.
    EXPECT_EQ(c.version_texte, VELQUIN_VERSION);
    EXPECT_EQ(c.version.texte(), c.version_texte);
    // The window's local content holds every grant a plugin operation needs.
    using P = std::vector<std::string_view>;
    for (auto p : {"core:app:default", "core:event:default", "core:window:default", "core:path:default",
                   "dialog:default", "notification:default", "opener:default", "updater:default"})
        EXPECT_TRUE(appel_permis(c.autorisations, c.fenetre.libelle, true, P{p})) << p;
    // Updates come over HTTPS only, from the default endpoint.
    ASSERT_FALSE(c.mise_a_jour.points.empty());
    for (const auto& p : c.mise_a_jour.points) EXPECT_EQ(decouper_url(p)->schema, "https") << p;
    EXPECT_FALSE(c.mise_a_jour.http_local_permis);
    // The window opens no smaller than it may be resized to.
    EXPECT_GE(c.fenetre.largeur, c.fenetre.largeur_min);
    EXPECT_GE(c.fenetre.hauteur, c.fenetre.hauteur_min);
}

}  // namespace
}  // namespace velquin::plateforme
