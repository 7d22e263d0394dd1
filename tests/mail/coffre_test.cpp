// The secure storage over the Secret Service, against gnome-keyring.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "lib/pont/coffre.hpp"
#include "plateforme/base/coffre_secret.hpp"
#include "serveurs.hpp"
#include "support.hpp"

namespace velquin::test::mail {
namespace {

// The second write under the same identifier must replace the first. The key "acme:" is a separate
// entry from "acme~2:" with the same address.
TEST(CoffreSecret, EcritRemplaceLitEtOublieUneEntreeParCompte) {
    auto& trousseau = Trousseau::demarrer();
    plateforme::CoffreSecret coffre;
    const std::string identifiant = "acme~2:contact@acme.test";

    // Reading before any write must fail with the storage's own "no matching entry" text rather
    // than return an empty value.
    auto absent = coffre.lire(identifiant);
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.texte_erreur(), "No matching entry found in secure storage");

    ASSERT_TRUE(coffre.ecrire(identifiant, "premier"));
    ASSERT_TRUE(coffre.ecrire(identifiant, "second"));
    ASSERT_TRUE(coffre.ecrire("acme:contact@acme.test", "autre"));
    EXPECT_EQ(*coffre.lire(identifiant), "second");
    // Looked up by service "Pelmora mail" and account through the keyring helper, independently of
    // CoffreSecret's own reader.
    EXPECT_EQ(trousseau.chercher("Pelmora mail", identifiant), "second");

    // One unlocked item for the account, in the default collection, labelled after it.
    auto [s1, alias] = shell(
        "gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
        "--method org.freedesktop.Secret.Service.ReadAlias default");
    auto [s2, trouves] = shell(
        "gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
        "--method org.freedesktop.Secret.Service.SearchItems \"{'service': 'Pelmora mail', 'account': '" + identifiant +
        "'}\"");
    ASSERT_EQ(s1, 0);
    ASSERT_EQ(s2, 0);
    // The alias reply has the shape shown on the next line, and the collection path is the text
    // between its first pair of single quotes.
    auto collection = alias.substr(alias.find('\'') + 1);
    collection = collection.substr(0, collection.find('\''));  // (objectpath '/…/collection/login',)
    EXPECT_EQ(trouves.find("([objectpath '" + collection + "/"), 0u) << trouves << " " << alias;
    // The first object path starts at offset 2, after "([". Searching from offset 3 skips it, so
    // any hit here would be a second item.
    EXPECT_EQ(trouves.find("objectpath", 3), std::string::npos) << trouves;
    auto [s3, liste] = shell("secret-tool search --all service 'Pelmora mail' account '" + identifiant + "' 2>&1");
    EXPECT_NE(liste.find("label = Pelmora mail (" + identifiant + ")"), std::string::npos) << liste;

    ASSERT_TRUE(coffre.oublier(identifiant));
    EXPECT_EQ(trousseau.chercher("Pelmora mail", identifiant), std::nullopt);
    // Forgetting twice fails the second time with the same text as a missing read, and leaves the
    // "acme:" entry untouched.
    EXPECT_EQ(coffre.oublier(identifiant).texte_erreur(), "No matching entry found in secure storage");
    EXPECT_EQ(*coffre.lire("acme:contact@acme.test"), "autre");
}

TEST(CoffreSecret, TrouveUneEntreeRangeeParUnAutreOutil) {
    auto& trousseau = Trousseau::demarrer();
    trousseau.ranger("Pelmora mail", "x:y@z.test", "depuis secret-tool");
    EXPECT_EQ(*plateforme::CoffreSecret().lire("x:y@z.test"), "depuis secret-tool");
}

TEST(CoffreSecretDeathTest, SansServiceSurLeBusLeStockageEstInaccessible) {
    // In the threadsafe style, gtest re-executes the test binary for the child instead of only
    // forking it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits 0 only when the write fails, and its stderr must carry the platform storage
    // prefix.
    EXPECT_EXIT(
        {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velquin-bus", 1);
            auto r = plateforme::CoffreSecret().ecrire("a:b@c", "mot-de-passe-secret");
            std::cerr << (r ? std::string("ok") : r.texte_erreur());
            std::exit(r ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "^Couldn't access platform secure storage: .+");
}

}  // namespace
}  // namespace velquin::test::mail
