#pragma once
// The session every IMAP command follows: load the mailbox, connect and log
// in, SELECT the folder when the work is on one folder's messages, the work,
// then LOGOUT. A failed work closes the connection without LOGOUT.

#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "lib/base/resultat.hpp"
#include "lib/pont/application.hpp"
#include "mail/compte/ouverture.hpp"
#include "mail/imap/client.hpp"

namespace velquin::mail {

// `travail(imap::Client&)` or `travail(imap::Client&, const CompteOuvert&)`
// returns a Resultat<T>. Errors: ouvrir_compte's, connecter_imap's, the
// client's SELECT text unchanged, or the work's own.
template <class T, class F>
Resultat<T> avec_session(Application& app, std::string_view cle, std::optional<std::string_view> dossier,
                         F&& travail) {
    auto ouvert = ouvrir_compte(app, cle);
    if (!ouvert) return ouvert.erreur();
    auto client = connecter_imap(ouvert->compte, ouvert->mot_de_passe);
    if (!client) return client.erreur();
    if (dossier) {
        auto selection = client->select(*dossier);
        if (!selection) return selection.erreur();
    }
    Resultat<T> resultat = [&]() -> Resultat<T> {
        if constexpr (std::is_invocable_v<F, imap::Client&, const CompteOuvert&>)
            return travail(*client, std::as_const(*ouvert));
        else
            return travail(*client);
    }();
    if (resultat) (void)client->logout();  // its failure changes nothing
    return resultat;
}

}  // namespace velquin::mail
