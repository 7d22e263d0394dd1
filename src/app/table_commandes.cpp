// The command table: every command the interface can call, where its owner
// runs and which arguments it pulls, in order. Owners receive plain values.
// Mode::fenetre rows run on the window's thread, Mode::taches rows on the
// task pool, and Mode::reseau rows (everything that talks to a server) on
// the blocking pool.

#include "app/table_commandes.hpp"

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
#include "mail/commandes/comptes.hpp"
#include "mail/commandes/envoi.hpp"
#include "mail/commandes/lecture.hpp"
#include "mail/commandes/liste.hpp"
#include "mail/commandes/marquage.hpp"
#include "mail/commandes/tri.hpp"
#include "sauvegarde/liste.hpp"
#include "sauvegarde/sessions.hpp"

namespace velquin {

namespace {

// Each row names the command, its Mode and its operation; sauvegarde_ajouter alone also sets
// corps_en_pieces. The arg descriptors follow the owner's parameters one for one, after any
// leading Contexte: arg::texte fills a string, arg::texte_optionnel a std::optional<std::string>,
// and u32, u64, taille, booleen and liste_textes fill the matching kinds. arg::record pairs a
// record type with its reader, mail::lire_reglage or mail::lire_envoi, the same readers the
// differe module table exposes. Designated initialisers must keep Commande's member order.
std::vector<Commande> construire() {
    // Owners that return a bare value (maintenant, journal_erreur, arreter, claude_statut,
    // verifier_outils) are wrapped in a lambda that builds a Resultat. Every other owner is passed
    // straight in. operation_brute takes no argument descriptors. operation_differee names its
    // value type explicitly: std::string, SauvegardeFermee or Rien. In the mail rows, mail_compte,
    // mail_comptes and mail_debrancher are on Mode::fenetre; every other mail row is on
    // Mode::reseau.
    return {
        // ---- Shell: files, time, log ----
        {.nom = "maintenant", .mode = Mode::fenetre,
         .operation = operation([] { return Resultat<std::uint64_t>(maintenant()); })},
        {.nom = "journal_erreur", .mode = Mode::fenetre,
         .operation = operation([](const std::string& t) { return Resultat<Rien>(journal_erreur(t)); },
                                arg::texte("texte"))},
        {.nom = "lire_fichier", .mode = Mode::fenetre,
         .operation = operation(&lire_fichier, arg::texte("chemin"))},
        {.nom = "ecrire_fichier", .mode = Mode::fenetre,
         .operation = operation(&ecrire_fichier, arg::texte("chemin"), arg::texte("base64"))},

        // ---- Brand workspace: brands, post styles, intake, deliveries ----
        {.nom = "marques", .mode = Mode::fenetre,
         .operation = operation([](const Contexte& ctx) { return marques(ctx.application.dossier_ressources()); })},
        {.nom = "preparer_marque", .mode = Mode::fenetre,
         .operation = operation(
             [](const Contexte& ctx, const std::string& marque, const std::string& nom, const std::string& description) {
                 // The resource folder comes from the context's application, not from the payload;
                 // only marque, nom and description are read from the arguments.
                 return preparer_marque(ctx.application.dossier_ressources(), marque, nom, description);
             },
             arg::texte("marque"), arg::texte("nom"), arg::texte("description"))},
        {.nom = "dossier", .mode = Mode::fenetre,
         .operation = operation(&dossier, arg::texte_optionnel("marque"))},
        {.nom = "skills", .mode = Mode::fenetre,
         .operation = operation(&skills, arg::texte("marque"))},
        {.nom = "skill_lire", .mode = Mode::fenetre,
         .operation = operation(&skill_lire, arg::texte("marque"), arg::texte("nom"))},
        {.nom = "skill_ecrire", .mode = Mode::fenetre,
         .operation = operation(&skill_ecrire, arg::texte("marque"), arg::texte("nom"), arg::texte("contenu"))},
        {.nom = "skill_importer", .mode = Mode::fenetre,
         .operation = operation(&skill_importer, arg::texte("marque"), arg::texte("chemin"))},
        {.nom = "ajouter_images", .mode = Mode::fenetre,
         .operation = operation(&ajouter_images, arg::texte("marque"), arg::liste_textes("chemins"))},
        {.nom = "ecrire_upload", .mode = Mode::fenetre,
         .operation = operation_brute(&ecrire_upload)},
        {.nom = "livraisons", .mode = Mode::fenetre,
         .operation = operation(&livraisons_json, arg::texte("marque"))},
        {.nom = "images_recentes", .mode = Mode::fenetre,
         .operation = operation(&images_recentes, arg::texte("marque"), arg::u64("depuis"))},

        // ---- Creation engine: runs, login, status, install, image tools ----
        {.nom = "lancer", .mode = Mode::fenetre,
         .operation = operation(
             [](const Contexte& c, std::string marque, std::string message, std::optional<std::string> session) {
                 // This row and claude_connexion are the only ones that hand both c.application
                 // and c.etat to their owner. The parameters are taken by value here, while other
                 // lambdas take const references; both forms fit the same descriptors.
                 return lancer_creation(c.application, c.etat, marque, message, session);
             },
             arg::texte("marque"), arg::texte("message"), arg::texte_optionnel("session"))},
        {.nom = "arreter", .mode = Mode::fenetre,
         .operation = operation([](const Contexte& c, std::string run) { return Resultat<Rien>(arreter(c.etat, run)); },
                                arg::texte("run"))},
        {.nom = "claude_connexion", .mode = Mode::fenetre,
         .operation = operation([](const Contexte& c) { return claude_connexion(c.application, c.etat); })},
        {.nom = "claude_code", .mode = Mode::fenetre,
         .operation = operation([](const Contexte& c, std::string code) { return claude_code(c.etat, code); },
                                arg::texte("code"))},
        {.nom = "claude_statut", .mode = Mode::taches,
         .operation = operation([] { return Resultat<StatutClaude>(claude_statut()); })},
        {.nom = "claude_deconnexion", .mode = Mode::taches,
         .operation = operation(&claude_deconnexion)},
        {.nom = "claude_installer", .mode = Mode::taches,
         .operation = operation(&claude_installer)},
        {.nom = "installer_outils", .mode = Mode::taches,
         .operation = operation(&installer_outils)},
        {.nom = "verifier_outils", .mode = Mode::taches,
         .operation = operation([] { return Resultat<VerificationOutils>(verifier_outils()); })},

        // ---- Mail: mailboxes ----
        {.nom = "mail_brancher", .mode = Mode::reseau,
         .operation = operation(&mail::brancher_boite, arg::texte("entreprise"),
                                arg::record<mail::Reglage, &mail::lire_reglage>("reglage"))},
        {.nom = "mail_compte", .mode = Mode::fenetre,
         .operation = operation(&mail::mail_compte, arg::texte("entreprise"))},
        {.nom = "mail_comptes", .mode = Mode::fenetre,
         .operation = operation(&mail::mail_comptes, arg::texte("entreprise"))},
        {.nom = "mail_debrancher", .mode = Mode::fenetre,
         .operation = operation(&mail::mail_debrancher, arg::texte("entreprise"))},

        // ---- Mail: folders, lists, reading ----
        {.nom = "mail_dossiers", .mode = Mode::reseau,
         .operation = operation(&mail::lister_dossiers, arg::texte("entreprise"))},
        {.nom = "mail_liste", .mode = Mode::reseau,
         .operation = operation(&mail::lister_mails, arg::texte("entreprise"), arg::texte("dossier"), arg::u32("page"),
                                arg::texte_optionnel("recherche"))},
        {.nom = "mail_lire", .mode = Mode::reseau,
         .operation = operation(&mail::lire_mail, arg::texte("entreprise"), arg::texte("dossier"), arg::u32("uid"))},
        {.nom = "mail_piece", .mode = Mode::reseau,
         .operation = operation(&mail::extraire_piece, arg::texte("entreprise"), arg::texte("dossier"), arg::u32("uid"),
                                arg::taille("index"))},

        // ---- Mail: seen flag, trash, sorting batches ----
        {.nom = "mail_marquer", .mode = Mode::reseau,
         .operation = operation(&mail::marquer_lu, arg::texte("entreprise"), arg::texte("dossier"), arg::u32("uid"),
                                arg::booleen("lu"))},
        {.nom = "mail_corbeille", .mode = Mode::reseau,
         .operation = operation(&mail::deplacer_corbeille, arg::texte("entreprise"), arg::texte("dossier"),
                                arg::u32("uid"), arg::texte("corbeille"))},
        {.nom = "mail_tri_lot", .mode = Mode::reseau,
         .operation = operation(&mail::importer_lot, arg::texte("entreprise"), arg::texte("dossier"),
                                arg::u32_optionnel("depuisUid"), arg::texte_optionnel("depuisDate"), arg::u32("max"))},

        // ---- Mail: sending ----
        {.nom = "mail_envoyer", .mode = Mode::reseau,
         .operation = operation(&mail::envoyer_mail, arg::texte("entreprise"),
                                arg::record<mail::Envoi, &mail::lire_envoi>("envoi"))},

        // ---- Local backups ----
        {.nom = "sauvegarde_dossier", .mode = Mode::fenetre,
         .operation = operation(&sauvegarde_dossier, arg::texte("slug"))},
        {.nom = "sauvegarde_ouvrir", .mode = Mode::taches,
         .operation = operation_differee<std::string>(&sauvegarde_ouvrir, arg::texte("slug"), arg::texte("nom"),
                                                      arg::texte_optionnel("chemin"))},
        {.nom = "sauvegarde_texte", .mode = Mode::taches,
         .operation = operation_differee<std::string>(&sauvegarde_texte, arg::texte("id"), arg::texte("nom"),
                                                      arg::texte("contenu"))},
        {.nom = "sauvegarde_ajouter", .mode = Mode::taches,
         .operation = operation_differee<std::string>(&sauvegarde_ajouter), .corps_en_pieces = true},
        {.nom = "sauvegarde_fermer", .mode = Mode::taches,
         .operation = operation_differee<SauvegardeFermee>(&sauvegarde_fermer, arg::texte("id"))},
        {.nom = "sauvegarde_annuler", .mode = Mode::taches,
         .operation = operation_differee<Rien>(&sauvegarde_annuler, arg::texte("id"))},
        {.nom = "sauvegardes_locales", .mode = Mode::fenetre,
         .operation = operation_sauvegardes_locales()},
        {.nom = "sauvegarde_ranger", .mode = Mode::fenetre,
         .operation = operation(&sauvegarde_ranger, arg::texte("slug"), arg::texte("prefixe"), arg::taille("garder"))},
    };
}

}  // namespace

// The table is shared by every caller and read-only after construction; a row added to construire
// appears on the next program start.
const TableCommandes& table_commandes() {
    // construire runs once, on the first call, with thread-safe static initialisation; concurrent
    // first callers wait for it.
    static const TableCommandes table(construire());
    return table;
}

}  // namespace velquin
