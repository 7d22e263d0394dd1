/*
 * Converts the brand record to its JSON text and reads it back strictly. It writes the four
 * members in a fixed order and accepts them in any order when reading.
 */
#include "lib/marques/marque.hpp"

#include <set>

namespace velquin {

void to_json(JsonOrdonne& j, const Marque& m) {
    j = JsonOrdonne::object();
    j["id"] = m.id;
    j["nom"] = m.nom;
    j["description"] = m.description;
    j["couleur"] = m.couleur;
}

std::string texte_marque_json(const Marque& m) {
    JsonOrdonne j = m;
    // The replace handler substitutes invalid UTF-8 in a field instead of throwing, so producing
    // the text does not fail on bad bytes.
    return j.dump(2, ' ', false, JsonOrdonne::error_handler_t::replace);
}

std::optional<Marque> lire_marque_json(std::string_view texte) {
    std::set<std::string> cles;
    bool double_cle = false;
    // A record member given twice is refused (the plain reader would keep
    // the last one); other keys are ignored, repeated or not.
    auto surveiller = [&](int profondeur, Json::parse_event_t evenement, Json& valeur) {
        // Only keys at depth 1, the top-level object's own members, are tracked, so an "id" nested
        // inside another value never counts as a repeat.
        if (evenement != Json::parse_event_t::key || profondeur != 1) return true;
        const auto& cle = valeur.get_ref<const std::string&>();
        bool membre = cle == "id" || cle == "nom" || cle == "description" || cle == "couleur";
        if (membre && !cles.insert(cle).second) double_cle = true;
        return true;
    };
    // The last argument turns exceptions off: malformed text yields a discarded value, which the
    // check below turns into no record.
    Json j = Json::parse(texte.begin(), texte.end(), surveiller, false);
    if (j.is_discarded() || double_cle || !j.is_object()) return std::nullopt;
    Marque m;
    for (auto [cle, champ] : {std::pair{"id", &m.id}, {"nom", &m.nom}, {"description", &m.description},
                              {"couleur", &m.couleur}}) {
        auto it = j.find(cle);
        if (it == j.end() || !it->is_string()) return std::nullopt;
        *champ = it->get<std::string>();
    }
    return m;
}

}  // namespace velquin
