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
    auto urls = urls_ouvrables();
    ASSERT_EQ(urls.size(), 17u);
    EXPECT_EQ(urls[9], "mailto:*");
    EXPECT_EQ(urls[15], "https://*");
    EXPECT_EQ(urls[16], "sms:*");
    for (const auto& u : urls) EXPECT_TRUE(MotifUrl::lire(u)) << u;
}

TEST(Permissions, MotifsUrl) {
    struct Cas {
        const char* motif;
        const char* url;
        bool accepte;
    };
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
    for (const auto& c : cas) {
        auto m = MotifUrl::lire(c.motif);
        ASSERT_TRUE(m) << c.motif;
        EXPECT_EQ(m->accepte(c.url), c.accepte) << c.motif << " / " << c.url;
    }
}

TEST(Permissions, AppelsDesGreffons) {
    auto config = configuration_application();
    const auto& g = config.autorisations;
    EXPECT_TRUE(appel_permis(g, "main", true, "plugin:dialog|open"));
    EXPECT_TRUE(appel_permis(g, "main", true, "plugin:process|restart"));
    EXPECT_TRUE(appel_permis(g, "main", true, "plugin:updater|download_and_install"));
    EXPECT_TRUE(appel_permis(g, "main", true, "plugin:opener|open_url"));
    EXPECT_FALSE(appel_permis(g, "main", true, "plugin:process|exit"));
    EXPECT_FALSE(appel_permis(g, "main", true, "plugin:fs|read_file"));
    EXPECT_FALSE(appel_permis(g, "autre", true, "plugin:dialog|open"));
    EXPECT_FALSE(appel_permis(g, "main", false, "plugin:dialog|open"));
}

TEST(Permissions, UrlsOuvrables) {
    auto g = configuration_application().autorisations;
    for (const char* oui : {"https://exemple.org/x", "http://exemple.org", "mailto:a@b.fr", "tel:+331", "sms:+336",
                            "https://admin.shopify.com/store/x"})
        EXPECT_TRUE(url_ouvrable(g, "main", oui)) << oui;
    for (const char* non : {"ftp://exemple.org/x", "file:///etc/passwd", "javascript:alert(1)", "smb://h/x", ""})
        EXPECT_FALSE(url_ouvrable(g, "main", non)) << non;
    EXPECT_FALSE(url_ouvrable(g, "autre", "https://exemple.org/"));
}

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
    EXPECT_FALSE(chemin_ouvrable(g, "main", base / "lien"));
    EXPECT_FALSE(chemin_ouvrable(g, "main", base / ".." / "Pelmora2"));
    EXPECT_FALSE(chemin_ouvrable(g, "main", d / "Documents" / "Pelmora2"));
    EXPECT_FALSE(chemin_ouvrable(g, "main", "Documents/Pelmora/marques/a.png"));

    const auto& portee = configuration_application().portee_fichiers;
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

TEST(Configuration, ValeursFixes) {
    auto c = configuration_application();
    EXPECT_EQ(c.nom_produit, "Velquin");
    EXPECT_EQ(c.version_texte, "0.31.0");
    EXPECT_EQ(c.version.texte(), "0.31.0");
    EXPECT_EQ(c.identifiant, "fr.pelmora.app");
    EXPECT_EQ(c.fenetre.libelle, "main");
    EXPECT_EQ(c.fenetre.titre, "Velquin");
    EXPECT_EQ(std::tie(c.fenetre.largeur, c.fenetre.hauteur, c.fenetre.largeur_min, c.fenetre.hauteur_min),
              std::make_tuple(1320, 860, 1040, 680));
    EXPECT_FALSE(c.fenetre.centree);
    EXPECT_EQ(std::tie(c.fenetre.fond.rouge, c.fenetre.fond.vert, c.fenetre.fond.bleu, c.fenetre.fond.alpha),
              std::make_tuple(8, 9, 11, 255));
    ASSERT_EQ(c.mise_a_jour.points.size(), 1u);
    EXPECT_TRUE(c.mise_a_jour.points[0].ends_with("/storage/v1/object/public/mises-a-jour/latest.json"));
    EXPECT_TRUE(c.mise_a_jour.points[0].starts_with("https://"));
    EXPECT_EQ(c.mise_a_jour.cle_publique.size(), 152u);
    EXPECT_EQ(c.mise_a_jour.mode_installation, "passive");
    EXPECT_EQ(c.autorisations.size(), 1u);
    EXPECT_EQ(c.autorisations[0].permissions.size(), 16u);
}

}  // namespace
}  // namespace velquin::plateforme
