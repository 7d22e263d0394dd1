#pragma once
// Minisign signatures (Ed25519): public keys, signature files, verification.
// "Ed" signs the file itself, "ED" its BLAKE2b-512 hash; the trusted comment
// is covered by the global signature.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "lib/base/resultat.hpp"

namespace velquin::plateforme {

struct ClePubliqueMinisign {
    std::array<std::uint8_t, 8> id;
    std::array<std::uint8_t, 32> cle;
};

struct SignatureMinisign {
    bool prehachee;  // "ED"
    std::array<std::uint8_t, 8> id;
    std::array<std::uint8_t, 64> signature;
    std::string commentaire_confiance;  // after "trusted comment: "
    std::array<std::uint8_t, 64> signature_globale;
};

// The key text: an optional "untrusted comment:" line, then the base64 key.
Resultat<ClePubliqueMinisign> lire_cle_minisign(std::string_view texte);
// The key as the configuration holds it: base64 of the key text.
Resultat<ClePubliqueMinisign> lire_cle_minisign_base64(std::string_view base64);

// The four-line signature text.
Resultat<SignatureMinisign> lire_signature_minisign(std::string_view texte);
Resultat<SignatureMinisign> lire_signature_minisign_base64(std::string_view base64);

// Checks both signatures; fails with a French sentence.
Resultat<Rien> verifier_minisign(const ClePubliqueMinisign& cle, const SignatureMinisign& sig,
                                 std::span<const std::uint8_t> donnees);

}  // namespace velquin::plateforme
