/*
 * Checks the JSON body reader against the JSON library. It reads the body once from a single span
 * and once from a callback that hands it out in pieces, and requires both readings to agree,
 * errors included. It then requires the reading to match the library's own parse, or a rejection
 * with kCorpsIllisible when the library fails or the nesting goes past kProfondeurCorpsMax.
 */
#include "entrees_corps.hpp"

#include <algorithm>
#include <cstdlib>
#include <span>

#include "lib/pont/corps_json.hpp"

namespace velquin::fuzz {

namespace {

void verifier(bool condition) {
    if (!condition) std::abort();
}

// Deepest nesting of a value, counted no further than `limite`.
int profondeur(const Json& j, int limite) {
    // Scalars count 0 and each container adds 1. For example, [[1]] with limite 2 gives 2.
    // Recursion stops once limite reaches 1, so deep input costs at most limite levels.
    if (!j.is_object() && !j.is_array()) return 0;
    int p = 0;
    if (limite > 1)
        for (const auto& v : j) p = std::max(p, profondeur(v, limite - 1));
    return p + 1;
}

}  // namespace

void corps_json(const std::uint8_t* octets, std::size_t taille) {
    if (taille == 0) return;
    // The first byte picks the piece size. A remainder of 0 means 4096, otherwise 1 to 15: 0x23
    // gives 3, 0x20 gives 4096.
    const std::size_t piece = octets[0] % 16 == 0 ? 4096 : octets[0] % 16;
    const std::span<const std::uint8_t> corps(octets + 1, taille - 1);

    auto entier = lire_corps_json(corps);
    std::size_t i = 0;
    auto en_pieces = lire_corps_json([&]() -> std::span<const std::uint8_t> {
        // Once i reaches the end the span is empty, which the reader takes as the end of the body.
        auto p = corps.subspan(i, std::min(piece, corps.size() - i));
        i += p.size();
        return p;
    });
    verifier(static_cast<bool>(entier) == static_cast<bool>(en_pieces));
    if (entier) verifier(*entier == *en_pieces);
    else verifier(entier.texte_erreur() == en_pieces.texte_erreur());

    // An empty body must read as an empty object, not as an error.
    if (corps.empty()) {
        verifier(entier && *entier == Json::object());
        return;
    }
    // The library's own reading, within the depth bound.
    Json attendu = Json::parse(corps.begin(), corps.end(), nullptr, false);
    // The bound passed is max+1, so any value deeper than the maximum is detected without walking
    // all of it.
    if (attendu.is_discarded() || profondeur(attendu, kProfondeurCorpsMax + 1) > kProfondeurCorpsMax) {
        verifier(!entier && entier.texte_erreur() == kCorpsIllisible);
    } else {
        verifier(entier && *entier == attendu);
    }
}

}  // namespace velquin::fuzz
