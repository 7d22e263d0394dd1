#pragma once
// Typed reading of JSON values with the reader's mismatch texts:
// "invalid type: {found}, expected {wanted}" and "invalid value: ...".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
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
Resultat<std::uint16_t> u16(const Json& v);
Resultat<std::uint32_t> u32(const Json& v);
Resultat<std::uint64_t> u64(const Json& v);
Resultat<std::size_t> taille(const Json& v);
Resultat<bool> booleen(const Json& v);
Resultat<std::vector<std::string>> liste_textes(const Json& v);
// Any value, unchanged.
Resultat<Json> valeur(const Json& v);

// One field of a record R: its key, whether it must be given, and how its
// value is read into the record.
template <class R>
struct Champ {
    std::string_view cle;
    bool requis;
    std::function<Resultat<Rien>(R&, const Json&)> lire;
};

template <class R, class T>
Champ<R> requis(std::string_view cle, T R::*membre, Resultat<T> (*lire)(const Json&)) {
    return {cle, true, [membre, lire](R& r, const Json& v) -> Resultat<Rien> {
                auto x = lire(v);
                if (!x) return x.erreur();
                r.*membre = std::move(x).valeur();
                return Rien{};
            }};
}

// Absent or null means none.
template <class R, class T>
Champ<R> optionnel(std::string_view cle, std::optional<T> R::*membre, Resultat<T> (*lire)(const Json&)) {
    return {cle, false, [membre, lire](R& r, const Json& v) -> Resultat<Rien> {
                if (v.is_null()) {
                    (r.*membre).reset();
                    return Rien{};
                }
                auto x = lire(v);
                if (!x) return x.erreur();
                r.*membre = std::move(x).valeur();
                return Rien{};
            }};
}

// "invalid length {n}, expected {attendu}"
std::string longueur_invalide(std::size_t n, std::string_view attendu);

// A record argument: an object whose fields are read in field order (other
// members ignored; the first bad or missing one is answered), or an array of
// exactly the fields' values in that order. `nom` names the record in the
// reader's texts ("struct Envoi").
template <class R>
Resultat<R> lire_record(const Json& v, std::string_view nom, std::span<const Champ<R>> champs) {
    R r{};
    if (v.is_array()) {
        for (std::size_t i = 0; i < champs.size(); ++i) {
            if (i >= v.size())
                return erreur(longueur_invalide(i, std::string(nom) + " with " + std::to_string(champs.size()) +
                                                       " elements"));
            if (auto ok = champs[i].lire(r, v[i]); !ok) return ok.erreur();
        }
        if (v.size() > champs.size()) return erreur(longueur_invalide(v.size(), "fewer elements in array"));
        return r;
    }
    if (!v.is_object()) return erreur(type_invalide(v, nom));
    for (const auto& c : champs) {
        auto it = v.find(std::string(c.cle));
        if (it == v.end()) {
            if (c.requis) return erreur("missing field `" + std::string(c.cle) + "`");
            continue;
        }
        if (auto ok = c.lire(r, *it); !ok) return ok.erreur();
    }
    return r;
}

}  // namespace velquin::lecture
