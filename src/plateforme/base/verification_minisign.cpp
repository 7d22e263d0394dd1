// The signature check itself, over libsodium (the readers need none).

#include <sodium.h>

#include <array>
#include <vector>

#include "plateforme/base/minisign.hpp"

namespace velquin::plateforme {

namespace {

// sodium_init runs only once, on the first call, because the static is initialised then; a result
// of 0, or 1 when libsodium is already initialised, counts as success, -1 as failure, and later
// calls reuse the answer.
bool initialiser() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

}  // namespace

Resultat<Rien> verifier_minisign(const ClePubliqueMinisign& cle, const SignatureMinisign& sig,
                                 std::span<const std::uint8_t> donnees) {
    if (!initialiser()) return erreur("Vérification de signature indisponible");
    // The key id is compared before any cryptographic work, so a signature made with another key
    // gets its own message.
    if (sig.id != cle.id) return erreur("La mise à jour est signée par une autre clé");
    int r;
    if (sig.prehachee) {
        // A prehashed signature signs the BLAKE2b hash of the data, which crypto_generichash
        // computes at its 64-byte maximum, instead of the data itself.
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> h;
        crypto_generichash(h.data(), h.size(), donnees.data(), donnees.size(), nullptr, 0);
        r = crypto_sign_verify_detached(sig.signature.data(), h.data(), h.size(), cle.cle.data());
    } else {
        r = crypto_sign_verify_detached(sig.signature.data(), donnees.data(), donnees.size(), cle.cle.data());
    }
    if (r != 0) return erreur("La signature de la mise à jour est invalide");
    // The global signature covers the data signature followed by the trusted comment, and both
    // checks must pass.
    std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
    global.insert(global.end(), sig.commentaire_confiance.begin(), sig.commentaire_confiance.end());
    if (crypto_sign_verify_detached(sig.signature_globale.data(), global.data(), global.size(), cle.cle.data()) != 0)
        return erreur("La signature de la mise à jour est invalide");
    return Rien{};
}

}  // namespace velquin::plateforme
