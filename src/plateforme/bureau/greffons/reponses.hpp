#pragma once
// Small helpers for plugin operations.

#include <string>

#include "plateforme/bureau/bureau.hpp"
#include "pont/commande.hpp"

namespace velquin::bureau {

inline void repondre_json(AppelGreffon& a, const JsonOrdonne& j) { a.repondre(Reponse::valeur(json_compact(j))); }
inline void repondre_erreur(AppelGreffon& a, std::string texte) { a.repondre(Reponse::echec(std::move(texte))); }

// A string argument, or "" when missing or not a string.
inline std::string texte_arg(const Json& args, const char* cle) {
    auto it = args.find(cle);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace velquin::bureau
