/*
 * Shorthands for answering a plugin call: one sends a JSON value as a compact successful reply,
 * the other sends a failure with its text.
 */
#pragma once
// Small helpers for plugin operations.

#include <string>

#include "plateforme/base/champ_json.hpp"
#include "plateforme/bureau/bureau.hpp"
#include "lib/pont/commande.hpp"

namespace velquin::bureau {

inline void repondre_json(AppelGreffon& a, const JsonOrdonne& j) { a.repondre(Reponse::valeur(json_compact(j))); }
inline void repondre_erreur(AppelGreffon& a, std::string texte) { a.repondre(Reponse::echec(std::move(texte))); }

}  // namespace velquin::bureau
