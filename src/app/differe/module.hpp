#pragma once
// The part of the program loaded on first use: the mail commands (OpenSSL,
// GMime) and the update signature check (libsodium), reached through one
// table of entry points. The program carries the module's file inside its
// own and loads it from memory; the tests link it in. Each mail entry
// takes its owner's arguments and answers the owner's value already written
// as compact JSON, so that the answer types stay inside the module.

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

#include "lib/base/json.hpp"
#include "lib/base/resultat.hpp"
#include "lib/pont/commande.hpp"
#include "mail/commandes/comptes.hpp"
#include "mail/commandes/envoi.hpp"
#include "mail/commandes/lecture.hpp"
#include "mail/commandes/liste.hpp"
#include "mail/commandes/marquage.hpp"
#include "mail/commandes/tri.hpp"
#include "mail/envoi/envoi.hpp"
#include "plateforme/base/minisign.hpp"

namespace velquin::differe {

// An owner `Resultat<T> f(A...)` as `Resultat<JsonTexte> f(A...)`, its value
// written as the bridge writes answers.
template <auto F>
struct EnJson;

template <class T, class... A, Resultat<T> (*F)(A...)>
struct EnJson<F> {
    static Resultat<JsonTexte> appeler(A... a) {
        auto r = F(std::forward<A>(a)...);
        if (!r) return r.erreur();
        if constexpr (std::is_same_v<T, JsonTexte>) {
            return std::move(r).valeur();
        } else {
            JsonOrdonne j = std::move(r).valeur();
            return JsonTexte{json_compact(j)};
        }
    }
};

template <auto F>
using EntreeJson = decltype(&EnJson<F>::appeler);

// The module's name, as its in-memory file is called.
inline constexpr const char* kFichierModule = "velquin-differe.so";

struct Module {
    // Checked before anything else is read: the size of this table and the
    // program version of the build that wrote the module.
    std::size_t taille;
    const char* version;

    // Readers of the record arguments.
    decltype(&mail::lire_reglage) lire_reglage;
    decltype(&mail::lire_envoi) lire_envoi;

    // Owners of the mail commands.
    EntreeJson<&mail::brancher_boite> brancher_boite;
    EntreeJson<&mail::mail_compte> mail_compte;
    EntreeJson<&mail::mail_comptes> mail_comptes;
    EntreeJson<&mail::mail_debrancher> mail_debrancher;
    EntreeJson<&mail::lister_dossiers> lister_dossiers;
    EntreeJson<&mail::lister_mails> lister_mails;
    EntreeJson<&mail::lire_mail> lire_mail;
    EntreeJson<&mail::extraire_piece> extraire_piece;
    EntreeJson<&mail::marquer_lu> marquer_lu;
    EntreeJson<&mail::deplacer_corbeille> deplacer_corbeille;
    EntreeJson<&mail::importer_lot> importer_lot;
    EntreeJson<&mail::envoyer_mail> envoyer_mail;

    // The update package's signature check.
    decltype(&plateforme::verifier_minisign) verifier_minisign;
};

// The table as this build fills it (the module's own, and the tests').
const Module& table_module();

// The table ready for use: loaded on the first call in the program, linked
// in the tests; an error text when the module cannot be loaded.
Resultat<const Module*> module();

// An entry of the table as a plain function, loading the module first:
// par_module<&Module::lire_mail> has lire_mail's signature.
template <auto Entree>
struct ParModule;

template <class R, class... A, R (*Module::*Entree)(A...)>
struct ParModule<Entree> {
    static R appeler(A... a) {
        auto m = module();
        if (!m) return m.erreur();
        return ((*m)->*Entree)(std::forward<A>(a)...);
    }
};

template <auto Entree>
inline constexpr auto par_module = &ParModule<Entree>::appeler;

}  // namespace velquin::differe
