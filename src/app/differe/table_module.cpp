/*
 * Builds once a constant table of entry points, in this order: its own size, the program version,
 * the two record readers, the mail operations each wrapped by EnJson, and the minisign check.
 */
#include "app/differe/module.hpp"

namespace velquin::differe {

const Module& table_module() {
    // A function-local static is built on first call, with thread-safe initialisation; later calls
    // get the same object. Entries are positional, so their order must follow Module's members.
    static const Module table{
        sizeof(Module),
        VELQUIN_VERSION,
        &mail::lire_reglage,
        &mail::lire_envoi,
        &EnJson<&mail::brancher_boite>::appeler,
        &EnJson<&mail::mail_compte>::appeler,
        &EnJson<&mail::mail_comptes>::appeler,
        &EnJson<&mail::mail_debrancher>::appeler,
        &EnJson<&mail::lister_dossiers>::appeler,
        &EnJson<&mail::lister_mails>::appeler,
        &EnJson<&mail::lire_mail>::appeler,
        &EnJson<&mail::extraire_piece>::appeler,
        &EnJson<&mail::marquer_lu>::appeler,
        &EnJson<&mail::deplacer_corbeille>::appeler,
        &EnJson<&mail::importer_lot>::appeler,
        &EnJson<&mail::envoyer_mail>::appeler,
        &plateforme::verifier_minisign,
    };
    return table;
}

}  // namespace velquin::differe
