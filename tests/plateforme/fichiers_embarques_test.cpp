// Embedded interface files: lookup rules, content types, script hashes.

#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <string>
#include <vector>

#include "plateforme/base/fichiers_embarques.hpp"
#include "plateforme/base/hachages.hpp"
#include "support.hpp"

namespace velquin::plateforme {
namespace {

// Builds an in-memory table of brotli-compressed files. Each entry points into donnees, and
// reserving it up front keeps the outer vector from reallocating while entries are added.
struct Table {
    std::vector<std::vector<std::uint8_t>> donnees;
    std::vector<FichierEmbarque> fichiers;

    explicit Table(std::vector<std::pair<std::string_view, std::string>> contenus) {
        donnees.reserve(contenus.size());
        for (auto& [chemin, texte] : contenus) {
            // The buffer has the encoder's worst-case size plus a margin. n goes in as the
            // capacity and comes back as the compressed length; the entry also keeps the
            // uncompressed size.
            std::vector<std::uint8_t> c(BrotliEncoderMaxCompressedSize(texte.size()) + 16);
            std::size_t n = c.size();
            BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, texte.size(),
                                  reinterpret_cast<const std::uint8_t*>(texte.data()), &n, c.data());
            c.resize(n);
            donnees.push_back(std::move(c));
            fichiers.push_back({chemin, donnees.back().data(), n, texte.size()});
        }
    }
};

// A decompression failure shows as "<corrompu>", distinct from any expected text.
std::string contenu(const FichierEmbarque* f) {
    auto o = decompresser(*f);
    return o ? std::string(o->begin(), o->end()) : "<corrompu>";
}

TEST(FichiersEmbarques, ReglesDeRecherche) {
    // Sorted by path, as the generator writes them.
    Table t({{"/a b.txt", "espace"},
             {"/assets/app-12345678.js", "js"},
             {"/docs.html", "docs"},
             {"/guide/index.html", "guide"},
             {"/index.html", "entree"}});
    // Empty and "/" give the entry page, and a trailing slash is ignored. A name without extension
    // finds name.html or name/index.html, and percent escapes are decoded. An unknown or badly
    // escaped path falls back to the entry page, and a missing leading slash is accepted.
    const std::pair<const char*, const char*> cas[] = {
        {"", "entree"},
        {"/", "entree"},
        {"/index.html", "entree"},
        {"/assets/app-12345678.js", "js"},
        {"/assets/app-12345678.js/", "js"},
        {"/assets/inconnu-00000000.js", "entree"},
        {"/docs", "docs"},
        {"/guide", "guide"},
        {"/guide/", "guide"},
        {"/a%20b.txt", "espace"},
        {"/%61ssets/app-12345678.js", "js"},
        {"/a%2", "entree"},
        {"assets/app-12345678.js", "js"},
    };
    for (auto [demande, attendu] : cas) EXPECT_EQ(contenu(chercher_fichier(t.fichiers, demande)), attendu) << demande;
}

TEST(FichiersEmbarques, TypesDeContenu) {
    // Extensions match whatever their case, and a dot in a folder name does not count as an
    // extension.
    const std::pair<const char*, const char*> cas[] = {
        {"/index.html", "text/html"},      {"/assets/a-1.js", "text/javascript"},
        {"/assets/a-1.css", "text/css"},   {"/assets/inter.woff2", "font/woff2"},
        {"/assets/u.woff", "font/woff"},   {"/logo.PNG", "image/png"},
        {"/sans-extension", "application/octet-stream"}, {"/dossier.d/fichier", "application/octet-stream"},
    };
    for (auto [chemin, type] : cas) EXPECT_EQ(type_contenu(chemin), type) << chemin;
}

TEST(FichiersEmbarques, DonneesCorrompues) {
    const std::uint8_t faux[] = {1, 2, 3, 4};
    // Four arbitrary bytes that claim a 10-byte output fail brotli decoding.
    FichierEmbarque f{"/x.js", faux, sizeof faux, 10};
    EXPECT_FALSE(decompresser(f));
    // Stored as they are: the bytes themselves, whose size must be the file's.
    FichierEmbarque tel_quel{"/x.js", faux, sizeof faux, sizeof faux, false};
    EXPECT_EQ(decompresser(tel_quel), std::vector<std::uint8_t>(faux, faux + sizeof faux));
    tel_quel.taille = 10;
    EXPECT_FALSE(decompresser(tel_quel));
}

TEST(FichiersEmbarques, TableGenereeDuProgramme) {
    // The program's own table must list strictly increasing paths and an entry page with the
    // title.
    auto table = fichiers_interface();
    ASSERT_FALSE(table.empty());
    for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].chemin, table[i].chemin);
    auto entree = contenu(chercher_fichier(table, "/"));
    EXPECT_NE(entree.find("<title>Velquin</title>"), std::string::npos);
    // One hash per script module, sorted, each 53 characters.
    std::size_t scripts = 0;
    for (const auto& f : table) scripts += est_module_script(f.chemin);
    auto h = hachages_scripts();
    ASSERT_EQ(h.size(), scripts);
    for (std::size_t i = 0; i < h.size(); ++i) {
        // Each hash is 53 characters: 8 for "'sha256-", 44 for the base64 of 32 bytes, and 1 for
        // the closing quote.
        EXPECT_EQ(h[i].size(), 53u);
        if (i > 0) EXPECT_LT(h[i - 1], h[i]);
    }
}

TEST(Hachages, CommeUnOutilIndependant) {
    test::DossierTemporaire d;
    // hachage_script is checked against openssl's SHA-256 in base64 for an empty text, a short
    // one, and 100000 bytes plus a two-byte letter.
    const std::string textes[] = {"", "console.log(1);\n", std::string(100000, 'x') + "é"};
    for (const auto& t : textes) {
        test::ecrire_tout(d / "m.js", t);
        auto [rc, sortie] = test::shell("openssl dgst -sha256 -binary '" + (d / "m.js").string() + "' | base64 -w0");
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(hachage_script(t), "'sha256-" + sortie + "'");
    }
    std::vector<std::string> liste = {"'sha256-b'", "'sha256-B'", "'sha256-+'", "'sha256-a'"};
    // Sorting goes by byte value: '+' (0x2B) before 'B' (0x42) before 'a' and 'b'.
    trier_hachages(liste);
    EXPECT_EQ(liste, (std::vector<std::string>{"'sha256-+'", "'sha256-B'", "'sha256-a'", "'sha256-b'"}));
}

}  // namespace
}  // namespace velquin::plateforme
