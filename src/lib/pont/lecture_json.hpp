#pragma once
// Typed reading of JSON values with the reader's mismatch texts:
// "invalid type: {found}, expected {wanted}" and "invalid value: ...".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/base/json.hpp"
#include "lib/base/resultat.hpp"

namespace velquin::lecture {

// How a found value is named in a mismatch text: "null", "boolean `true`",
// "integer `-1`", "floating point `1.5`", "string \"12\"", "sequence", "map".
std::string decrire(const Json& valeur);

std::string type_invalide(const Json& trouve, std::string_view attendu);
std::string valeur_invalide(const Json& trouve, std::string_view attendu);

Resultat<std::string> texte(const Json& v);
Resultat<std::uint32_t> u32(const Json& v);
Resultat<std::uint64_t> u64(const Json& v);
Resultat<std::size_t> taille(const Json& v);
Resultat<bool> booleen(const Json& v);
Resultat<std::vector<std::string>> liste_textes(const Json& v);
// Any value, unchanged.
Resultat<Json> valeur(const Json& v);

// Reads the fields of a record argument (an object) one by one.
class Champs {
public:
    // Fails with "invalid type: {}, expected struct {nom}" when not an object.
    static Resultat<Champs> de(const Json& v, std::string_view nom_record);

    // A required field: "missing field `{}`" when absent.
    template <class T>
    Resultat<T> requis(std::string_view cle, Resultat<T> (*lire)(const Json&)) const {
        auto it = objet_->find(std::string(cle));
        if (it == objet_->end()) return erreur("missing field `" + std::string(cle) + "`");
        return lire(*it);
    }

    // An optional field: absent or null means none.
    template <class T>
    Resultat<std::optional<T>> optionnel(std::string_view cle, Resultat<T> (*lire)(const Json&)) const {
        auto it = objet_->find(std::string(cle));
        if (it == objet_->end() || it->is_null()) return std::optional<T>{};
        auto r = lire(*it);
        if (!r) return r.erreur();
        return std::optional<T>{std::move(r).valeur()};
    }

private:
    explicit Champs(const Json* objet) : objet_(objet) {}
    const Json* objet_;
};

}  // namespace velquin::lecture
