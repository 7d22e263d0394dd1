// The command table: every command the interface can call, how it runs and
// which arguments it pulls, in order. Owners receive plain values. Rows that
// touch the network are M::reseau: they run on the blocking pool. The mail
// owners are reached through the table of the part loaded on first use
// (app/differe/module.hpp).

#include "app/table_commandes.hpp"

#include "app/differe/module.hpp"
#include "lib/fichiers/fichiers.hpp"
#include "lib/livraisons/depot.hpp"
#include "lib/livraisons/livraisons.hpp"
#include "lib/marques/import_skill.hpp"
#include "lib/marques/marques.hpp"
#include "lib/marques/skills.hpp"
#include "lib/moteur/statut.hpp"
#include "lib/moteur/terminal_connexion.hpp"
#include "lib/moteur/lancements.hpp"
#include "lib/moteur/outils.hpp"
#include "lib/pont/gestionnaire.hpp"
#include "sauvegarde/liste.hpp"
#include "sauvegarde/sessions.hpp"

namespace velquin {

namespace {

using M = Mode;
using differe::Module;
using differe::par_module;

std::vector<Commande> construire() {
    return {
        // ---- Shell: files, time, log ----
        {"maintenant", M::sync, operation([] { return Resultat<std::uint64_t>(maintenant()); })},
        {"journal_erreur", M::sync,
         operation([](const std::string& t) { return Resultat<Rien>(journal_erreur(t)); }, arg::texte("texte"))},
        {"lire_fichier", M::sync, operation(&lire_fichier, arg::texte("chemin"))},
        {"ecrire_fichier", M::sync, operation(&ecrire_fichier, arg::texte("chemin"), arg::texte("base64"))},

        // ---- Brand workspace: brands, post styles, intake, deliveries ----
        {"marques", M::sync,
         operation([](const Contexte& ctx) { return marques(ctx.application.dossier_ressources()); })},
        {"preparer_marque", M::sync,
         operation(
             [](const Contexte& ctx, const std::string& marque, const std::string& nom, const std::string& description) {
                 return preparer_marque(ctx.application.dossier_ressources(), marque, nom, description);
             },
             arg::texte("marque"), arg::texte("nom"), arg::texte("description"))},
        {"dossier", M::sync, operation(&dossier, arg::texte_optionnel("marque"))},
        {"skills", M::sync, operation(&skills, arg::texte("marque"))},
        {"skill_lire", M::sync, operation(&skill_lire, arg::texte("marque"), arg::texte("nom"))},
        {"skill_ecrire", M::sync, operation(&skill_ecrire, arg::texte("marque"), arg::texte("nom"), arg::texte("contenu"))},
        {"skill_importer", M::sync, operation(&skill_importer, arg::texte("marque"), arg::texte("chemin"))},
        {"ajouter_images", M::sync, operation(&ajouter_images, arg::texte("marque"), arg::liste_textes("chemins"))},
        {"ecrire_upload", M::sync, operation_brute(&ecrire_upload)},
        {"livraisons", M::sync, operation(&livraisons_json, arg::texte("marque"))},
        {"images_recentes", M::sync, operation(&images_recentes, arg::texte("marque"), arg::u64("depuis"))},

        // ---- Creation engine: runs, login, status, install, image tools ----
        {"lancer", M::sync,
         operation([](const Contexte& c, std::string marque, std::string message, std::optional<std::string> session) {
             return lancer_creation(c.application, c.etat, marque, message, session);
         }, arg::texte("marque"), arg::texte("message"), arg::texte_optionnel("session"))},
        {"arreter", M::sync,
         operation([](const Contexte& c, std::string run) { return Resultat<Rien>(arreter(c.etat, run)); },
                   arg::texte("run"))},
        {"claude_connexion", M::sync,
         operation([](const Contexte& c) { return claude_connexion(c.application, c.etat); })},
        {"claude_code", M::sync,
         operation([](const Contexte& c, std::string code) { return claude_code(c.etat, code); }, arg::texte("code"))},
        {"claude_statut", M::async, operation([] { return Resultat<StatutClaude>(claude_statut()); })},
        {"claude_deconnexion", M::async, operation(&claude_deconnexion)},
        {"claude_installer", M::async, operation(&claude_installer)},
        {"installer_outils", M::async, operation(&installer_outils)},
        {"verifier_outils", M::async, operation([] { return Resultat<VerificationOutils>(verifier_outils()); })},

        // ---- Mail: mailboxes ----
        {"mail_brancher", M::reseau,
         operation(par_module<&Module::brancher_boite>, arg::texte("entreprise"), arg::record<mail::Reglage, par_module<&Module::lire_reglage>>("reglage"))},
        {"mail_compte", M::sync, operation(par_module<&Module::mail_compte>, arg::texte("entreprise"))},
        {"mail_comptes", M::sync, operation(par_module<&Module::mail_comptes>, arg::texte("entreprise"))},
        {"mail_debrancher", M::sync, operation(par_module<&Module::mail_debrancher>, arg::texte("entreprise"))},

        // ---- Mail: folders, lists, reading ----
        {"mail_dossiers", M::reseau, operation(par_module<&Module::lister_dossiers>, arg::texte("entreprise"))},
        {"mail_liste", M::reseau,
         operation(par_module<&Module::lister_mails>, arg::texte("entreprise"), arg::texte("dossier"), arg::u32("page"),
                   arg::texte_optionnel("recherche"))},
        {"mail_lire", M::reseau, operation(par_module<&Module::lire_mail>, arg::texte("entreprise"), arg::texte("dossier"), arg::u32("uid"))},
        {"mail_piece", M::reseau,
         operation(par_module<&Module::extraire_piece>, arg::texte("entreprise"), arg::texte("dossier"), arg::u32("uid"), arg::taille("index"))},

        // ---- Mail: seen flag, trash, sorting batches ----
        {"mail_marquer", M::reseau,
         operation(par_module<&Module::marquer_lu>, arg::texte("entreprise"), arg::texte("dossier"), arg::u32("uid"), arg::booleen("lu"))},
        {"mail_corbeille", M::reseau,
         operation(par_module<&Module::deplacer_corbeille>, arg::texte("entreprise"), arg::texte("dossier"), arg::u32("uid"), arg::texte("corbeille"))},
        {"mail_tri_lot", M::reseau,
         operation(par_module<&Module::importer_lot>, arg::texte("entreprise"), arg::texte("dossier"), arg::u32_optionnel("depuisUid"),
                   arg::texte_optionnel("depuisDate"), arg::u32("max"))},

        // ---- Mail: sending ----
        {"mail_envoyer", M::reseau,
         operation(par_module<&Module::envoyer_mail>, arg::texte("entreprise"), arg::record<mail::Envoi, par_module<&Module::lire_envoi>>("envoi"))},

        // ---- Local backups ----
        {"sauvegarde_dossier", M::sync, operation(&sauvegarde_dossier, arg::texte("slug"))},
        {"sauvegarde_ouvrir", M::async,
         operation_differee<std::string>(&sauvegarde_ouvrir, arg::texte("slug"), arg::texte("nom"),
                                         arg::texte_optionnel("chemin"))},
        {"sauvegarde_texte", M::async,
         operation_differee<std::string>(&sauvegarde_texte, arg::texte("id"), arg::texte("nom"), arg::texte("contenu"))},
        {"sauvegarde_ajouter", M::async, operation_differee<std::string>(&sauvegarde_ajouter), {}, true},
        {"sauvegarde_fermer", M::async, operation_differee<SauvegardeFermee>(&sauvegarde_fermer, arg::texte("id"))},
        {"sauvegarde_annuler", M::async, operation_differee<Rien>(&sauvegarde_annuler, arg::texte("id"))},
        {"sauvegardes_locales", M::sync, operation_sauvegardes_locales()},
        {"sauvegarde_ranger", M::sync,
         operation(&sauvegarde_ranger, arg::texte("slug"), arg::texte("prefixe"), arg::taille("garder"))},
    };
}

}  // namespace

const TableCommandes& table_commandes() {
    static const TableCommandes table(construire());
    return table;
}

}  // namespace velquin
