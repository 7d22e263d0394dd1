#pragma once
// What the engine delivered: the "sorties" folders and the recent images.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/base/json.hpp"
#include "lib/base/resultat.hpp"

namespace velquin {

// The largest caption file taken, in bytes.
inline constexpr std::size_t LEGENDE_OCTETS_MAX = 1 << 20;

struct Livraison {
    std::string nom;
    std::string chemin;
    std::uint64_t date = 0;
    std::vector<std::string> images;
    std::vector<std::string> videos;
    std::optional<std::string> legende;
};

void to_json(JsonOrdonne& j, const Livraison& l);
// Appends the delivery as compact JSON, byte for byte what to_json and
// json_compact write.
void ecrire_json(std::string& sortie, const Livraison& l);

// One entry per folder of "sorties", newest first (stable).
Resultat<std::vector<Livraison>> livraisons(const std::string& marque);
// The same list as the command's answer text.
Resultat<JsonTexte> livraisons_json(const std::string& marque);

// The new images of "sorties", else the previews and renders of "posts";
// at most 80.
Resultat<std::vector<std::string>> images_recentes(const std::string& marque, std::uint64_t depuis);

}  // namespace velquin
