#pragma once
// Pulling a command's arguments by key from its call, with the bridge's texts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/pont/appel.hpp"
#include "lib/pont/lecture_json.hpp"
#include "lib/base/resultat.hpp"

namespace velquin {

struct Etat;
class Runtime;

// What a command receives from the framework rather than from its payload.
struct Contexte {
    Application& application;
    Etat& etat;
    const Requete& requete;
    // The runtime whose pools ran the call; null when a test calls an owner directly.
    Runtime* runtime = nullptr;
    // The label of the window that made the call; empty outside a window.
    std::string_view fenetre = {};
    // The call's responder, for owners that answer later; null outside the bridge.
    const Repondeur* repondeur = nullptr;
};

// "invalid args `{cle}` for command `{commande}`: {interieur}"
std::string arguments_invalides(std::string_view cle, std::string_view commande, std::string_view interieur);

namespace arg {

template <class T, Resultat<T> (*Lire)(const Json&)>
struct Requis {
    using Type = T;
    std::string_view cle;
};

template <class T, Resultat<T> (*Lire)(const Json&)>
struct Optionnel {
    using Type = std::optional<T>;
    std::string_view cle;
};

// Looks the key up; fails on raw bytes, or when required and absent.
Resultat<const Json*> chercher(std::string_view cle, std::string_view commande, const Requete& requete,
                               bool requis);

template <class T, Resultat<T> (*Lire)(const Json&)>
Resultat<T> tirer(const Requis<T, Lire>& a, std::string_view commande, const Requete& requete) {
    auto v = chercher(a.cle, commande, requete, true);
    if (!v) return v.erreur();
    auto r = Lire(**v);
    if (!r) return erreur(arguments_invalides(a.cle, commande, r.texte_erreur()));
    return r;
}

template <class T, Resultat<T> (*Lire)(const Json&)>
Resultat<std::optional<T>> tirer(const Optionnel<T, Lire>& a, std::string_view commande,
                                 const Requete& requete) {
    auto v = chercher(a.cle, commande, requete, false);
    if (!v) return v.erreur();
    if (*v == nullptr || (*v)->is_null()) return std::optional<T>{};
    auto r = Lire(**v);
    if (!r) return erreur(arguments_invalides(a.cle, commande, r.texte_erreur()));
    return std::optional<T>{std::move(r).valeur()};
}

// The argument types of the command table.
inline auto texte(std::string_view cle) { return Requis<std::string, &lecture::texte>{cle}; }
inline auto texte_optionnel(std::string_view cle) { return Optionnel<std::string, &lecture::texte>{cle}; }
inline auto u32(std::string_view cle) { return Requis<std::uint32_t, &lecture::u32>{cle}; }
inline auto u32_optionnel(std::string_view cle) { return Optionnel<std::uint32_t, &lecture::u32>{cle}; }
inline auto u64(std::string_view cle) { return Requis<std::uint64_t, &lecture::u64>{cle}; }
inline auto taille(std::string_view cle) { return Requis<std::size_t, &lecture::taille>{cle}; }
inline auto booleen(std::string_view cle) { return Requis<bool, &lecture::booleen>{cle}; }
inline auto booleen_optionnel(std::string_view cle) { return Optionnel<bool, &lecture::booleen>{cle}; }
// Any JSON value, as sent; the owner reads it.
inline auto valeur_optionnelle(std::string_view cle) { return Optionnel<Json, &lecture::valeur>{cle}; }
inline auto liste_textes(std::string_view cle) {
    return Requis<std::vector<std::string>, &lecture::liste_textes>{cle};
}
// A record argument read by its own function (which names its missing fields).
template <class T, Resultat<T> (*Lire)(const Json&)>
auto record(std::string_view cle) {
    return Requis<T, Lire>{cle};
}

}  // namespace arg

}  // namespace velquin
