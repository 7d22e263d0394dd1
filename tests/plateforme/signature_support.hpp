/*
 * Generates a fresh Ed25519 key pair with libsodium and writes it out as a minisign public key and
 * minisign signature files, so tests can sign data of their choosing and check how it verifies.
 * CleTest keeps a fixed 8-byte key id beside the pair. texte_publique and signer both embed that
 * id, so a signature only matches a public key taken from the same object. publique_base64 wraps
 * the whole public key text in a second layer of base64.
 */
#pragma once
// A minisign key pair made in the test, and signature files made with it.

#include <sodium.h>

#include <array>
#include <string>
#include <string_view>

#include "lib/texte/base64.hpp"

namespace velquin::plateforme::test {

struct CleTest {
    // Fixed key id. The hex in the public key's untrusted comment spells these same eight bytes.
    std::array<std::uint8_t, 8> id{1, 2, 3, 4, 5, 6, 7, 8};
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> publique{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secrete{};

    // sodium_init must succeed before any other libsodium call. A constructor has no way to report
    // failure here, so the process aborts instead.
    CleTest() {
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(publique.data(), secrete.data());
    }

    // The key line is base64 of "Ed", then the 8-byte id, then the raw public key bytes, preceded
    // by an untrusted comment line and ending with a newline.
    std::string texte_publique() const {
        std::string brut = "Ed";
        brut.append(reinterpret_cast<const char*>(id.data()), id.size());
        brut.append(reinterpret_cast<const char*>(publique.data()), publique.size());
        return "untrusted comment: minisign public key 0102030405060708\n" + base64_encoder(brut) + "\n";
    }
    // As the configuration holds it.
    std::string publique_base64() const { return base64_encoder(texte_publique()); }

    // With prehachee set, the data is first hashed with crypto_generichash at its maximum output
    // size, the hash is signed, and the line is tagged "ED". Otherwise the raw data is signed and
    // the line is tagged "Ed". The global signature covers the 64-byte signature followed by the
    // trusted comment text, so changing the comment after signing breaks that second check.
    std::string signer(std::string_view donnees, bool prehachee = true,
                       std::string commentaire = "timestamp:1700000000\tfile:velquin") const {
        std::array<std::uint8_t, 64> sig{};
        if (prehachee) {
            std::array<std::uint8_t, crypto_generichash_BYTES_MAX> h{};
            crypto_generichash(h.data(), h.size(), reinterpret_cast<const std::uint8_t*>(donnees.data()),
                               donnees.size(), nullptr, 0);
            crypto_sign_detached(sig.data(), nullptr, h.data(), h.size(), secrete.data());
        } else {
            crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const std::uint8_t*>(donnees.data()),
                                 donnees.size(), secrete.data());
        }
        std::string global(reinterpret_cast<const char*>(sig.data()), sig.size());
        global += commentaire;
        std::array<std::uint8_t, 64> sig_globale{};
        crypto_sign_detached(sig_globale.data(), nullptr, reinterpret_cast<const std::uint8_t*>(global.data()),
                             global.size(), secrete.data());
        std::string ligne = prehachee ? "ED" : "Ed";
        ligne.append(reinterpret_cast<const char*>(id.data()), id.size());
        ligne.append(reinterpret_cast<const char*>(sig.data()), sig.size());
        // The file has four lines: untrusted comment, base64 of tag + id + signature, trusted
        // comment, and base64 of the global signature.
        return "untrusted comment: signature from minisign secret key\n" + base64_encoder(ligne) +
               "\ntrusted comment: " + commentaire + "\n" +
               base64_encoder(std::string_view(reinterpret_cast<const char*>(sig_globale.data()), 64)) + "\n";
    }
};

}  // namespace velquin::plateforme::test
