// Minisign verification with a key pair made in the test.

#include <gtest/gtest.h>

#include "plateforme/base/minisign.hpp"
#include "plateforme/base/version.hpp"
#include "signature_support.hpp"

namespace velquin::plateforme {
namespace {

// Parses the public key, then the signature, returning the first parse error, then checks the data
// against both.
Resultat<Rien> verifier(const test::CleTest& cle, const std::string& sig, std::string_view donnees) {
    auto c = lire_cle_minisign_base64(cle.publique_base64());
    if (!c) return c.erreur();
    auto s = lire_signature_minisign(sig);
    if (!s) return s.erreur();
    return verifier_minisign(*c, *s, {reinterpret_cast<const std::uint8_t*>(donnees.data()), donnees.size()});
}

TEST(Minisign, SignaturesValides) {
    test::CleTest cle;
    // The test key encodes to 152 base64 characters.
    EXPECT_EQ(cle.publique_base64().size(), 152u);
    std::string paquet(100000, 'p');
    // Both values of signer's flag, and empty data, must verify.
    EXPECT_TRUE(verifier(cle, cle.signer(paquet, true), paquet));
    EXPECT_TRUE(verifier(cle, cle.signer(paquet, false), paquet));
    EXPECT_TRUE(verifier(cle, cle.signer(""), ""));
}

TEST(Minisign, RefusDesAlterations) {
    test::CleTest cle, autre;
    std::string paquet = "programme v0.32.0";
    std::string sig = cle.signer(paquet);

    std::string modifie = paquet;
    // Flipping the lowest bit of one data byte must give the invalid-signature error.
    modifie[3] ^= 1;
    EXPECT_EQ(verifier(cle, sig, modifie).texte_erreur(), "La signature de la mise à jour est invalide");

    // A flipped byte in the signature itself.
    auto s = lire_signature_minisign(sig);
    ASSERT_TRUE(s);
    // XOR with 0x40 flips one bit of signature byte 10.
    s->signature[10] ^= 0x40;
    auto c = lire_cle_minisign_base64(cle.publique_base64());
    ASSERT_TRUE(c);
    EXPECT_FALSE(verifier_minisign(*c, *s, {reinterpret_cast<const std::uint8_t*>(paquet.data()), paquet.size()}));

    // The trusted comment is covered by the global signature.
    std::string falsifie = sig;
    // Only the 12 characters of the trusted comment change, yet verification fails.
    falsifie.replace(falsifie.find("file:velquin"), 12, "file:autre!!");
    EXPECT_EQ(verifier(cle, falsifie, paquet).texte_erreur(), "La signature de la mise à jour est invalide");

    // Same key id, other key.
    autre.id = cle.id;
    // Same key id but another key's signature: invalid. Changing one bit of the id instead gives
    // the other-key message.
    EXPECT_EQ(verifier(cle, autre.signer(paquet), paquet).texte_erreur(), "La signature de la mise à jour est invalide");
    autre.id[0] ^= 1;
    EXPECT_EQ(verifier(cle, autre.signer(paquet), paquet).texte_erreur(), "La mise à jour est signée par une autre clé");

    EXPECT_FALSE(lire_signature_minisign("pas une signature"));
    EXPECT_FALSE(lire_cle_minisign_base64("!!!"));
}

TEST(Minisign, CleParDefautNeVerifieRien) {
    // The placeholder key of the configuration parses but accepts nothing.
    auto c = lire_cle_minisign_base64(
        "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMDAwMDAwMDAwMDAwMDAwMApSV1FBQUFBQUFBQUFBQUFBQUFBQUFB"
        "QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQQ==");
    ASSERT_TRUE(c);
    test::CleTest cle;
    // Copying the parsed key's id means the check does not stop at an id mismatch and reaches the
    // signature itself.
    cle.id = c->id;
    auto s = lire_signature_minisign(cle.signer("x"));
    ASSERT_TRUE(s);
    EXPECT_FALSE(verifier_minisign(*c, *s, {reinterpret_cast<const std::uint8_t*>("x"), 1}));
}

TEST(Version, Precedence) {
    // Each neighbouring pair must compare less, and greater when reversed. Pre-releases sort below
    // their release, numeric identifiers compare as numbers (beta.2 before beta.11), and numeric
    // identifiers sort before alphanumeric ones (alpha.1 before alpha.beta).
    const char* ordre[] = {"0.30.9", "0.31.0-alpha", "0.31.0-alpha.1", "0.31.0-alpha.beta", "0.31.0-beta.2",
                           "0.31.0-beta.11", "0.31.0-rc.1", "0.31.0", "0.31.1", "0.32.0", "1.0.0"};
    for (std::size_t i = 0; i + 1 < std::size(ordre); ++i) {
        auto a = lire_version(ordre[i]), b = lire_version(ordre[i + 1]);
        ASSERT_TRUE(a && b) << ordre[i];
        EXPECT_TRUE(comparer(*a, *b) < 0) << ordre[i] << " < " << ordre[i + 1];
        EXPECT_TRUE(comparer(*b, *a) > 0);
    }
    // A leading v and build metadata are ignored when comparing.
    EXPECT_TRUE(comparer(*lire_version("v0.31.0+build.5"), *lire_version("0.31.0")) == 0);
    // Rejected: too few or too many parts, leading zeros, an empty or leading-zero pre-release,
    // non-numbers, and a leading minus.
    for (const char* faux : {"", "0.31", "0.31.0.1", "01.2.3", "a.b.c", "1.2.3-", "1.2.3-01", "-1.2.3"})
        EXPECT_FALSE(lire_version(faux)) << faux;
}

}  // namespace
}  // namespace velquin::plateforme
