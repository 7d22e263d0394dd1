// "dialog": message, ask and confirm boxes, open and save choosers. Every
// box answers when the user closes it, without holding the main loop.

#include <memory>

#include "lib/fichiers/chemins.hpp"
#include "plateforme/base/champ_json.hpp"
#include "plateforme/base/tenu.hpp"
#include "plateforme/bureau/greffons/greffon.hpp"
#include "plateforme/bureau/greffons/greffons.hpp"

namespace velquin::bureau {

namespace {

// Any other kind, including a missing one (read as ""), shows an information box.
GtkMessageType type_message(const std::string& genre) {
    if (genre == "warning") return GTK_MESSAGE_WARNING;
    if (genre == "error") return GTK_MESSAGE_ERROR;
    return GTK_MESSAGE_INFO;
}

// What a box shows: the page's options.
struct OptionsDialogue {
    // All fields are optional. A missing message shows empty text, and a missing or empty title is
    // replaced by the product name.
    std::optional<std::string> message, titre, genre;
};

// A box with up to two buttons; the answer is true for the first.
void afficher_dialogue(const Contexte& ctx, const Rappel<bool>& rappel, const OptionsDialogue& options, const std::string& oui,
           const std::string& non) {
    // If the calling window is unknown, the callback receives the lookup error at once and no box
    // is built.
    auto fenetre = fenetre_de(ctx);
    if (!fenetre) return rappel(fenetre.erreur());
    std::string titre = options.titre.value_or("");
    // The message is passed through "%s", so the page's text is never read as a printf format.
    GtkWidget* d = gtk_message_dialog_new(GTK_WINDOW((*fenetre)->fenetre), GTK_DIALOG_DESTROY_WITH_PARENT,
                                          type_message(options.genre.value_or("")), GTK_BUTTONS_NONE, "%s",
                                          options.message.value_or("").c_str());
    gtk_window_set_title(GTK_WINDOW(d),
                         titre.empty() ? bureau_de(ctx).configuration().nom_produit.c_str() : titre.c_str());
    // The cancel button is added only when a label is given; the plain message box passes "" and
    // so shows OK alone. Cancel is added before OK.
    if (!non.empty()) gtk_dialog_add_button(GTK_DIALOG(d), non.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(d), oui.c_str(), GTK_RESPONSE_OK);
    // Makes OK the default response, so pressing Enter answers true.
    gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
    // Each handler owns a separate heap copy of the callback. The closure's destroy notify deletes
    // that copy when the handler goes away. The response handler maps OK to true and everything
    // else to false, then destroys the box.
    g_signal_connect_data(d, "response", G_CALLBACK(+[](GtkDialog* d, gint r, gpointer p) {
                              (*static_cast<Rappel<bool>*>(p))(r == GTK_RESPONSE_OK);
                              gtk_widget_destroy(GTK_WIDGET(d));
                          }),
                          new Rappel<bool>(rappel), [](gpointer p, GClosure*) { delete static_cast<Rappel<bool>*>(p); },
                          G_CONNECT_DEFAULT);
    // Closing the window without a button counts as "no".
    g_signal_connect_data(d, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                              (*static_cast<Rappel<bool>*>(p))(false);
                          }),
                          new Rappel<bool>(rappel), [](gpointer p, GClosure*) { delete static_cast<Rappel<bool>*>(p); },
                          G_CONNECT_DEFAULT);
    // The box is shown without a nested loop, so the function returns at once. The answer arrives
    // later through the response or destroy handler.
    gtk_window_present(GTK_WINDOW(d));
}

// Anything other than an array is ignored, and entries that are not objects are skipped. Each
// string extension becomes a glob: "png" turns into "*.png". A filter with no string extensions is
// still added, just with no pattern.
void ajouter_filtres(GtkFileChooser* c, const std::optional<Json>& filtres) {
    if (!filtres || !filtres->is_array()) return;
    for (const auto& f : *filtres) {
        if (!f.is_object()) continue;
        GtkFileFilter* filtre = gtk_file_filter_new();
        gtk_file_filter_set_name(filtre, plateforme::texte_champ(f, "name").c_str());
        if (auto e = f.find("extensions"); e != f.end() && e->is_array())
            for (const auto& x : *e)
                if (x.is_string()) gtk_file_filter_add_pattern(filtre, ("*." + x.get<std::string>()).c_str());
        gtk_file_chooser_add_filter(c, filtre);
    }
}

// The chosen file names: each a GLib allocation, released with the list.
void liberer_noms(GSList* l) { g_slist_free_full(l, g_free); }
using ListeNoms = plateforme::Tenu<GSList, &liberer_noms>;

// What a chooser takes from the page.
struct Selecteur {
    // Every option may be missing; the defaults are an untitled chooser, no starting location,
    // files rather than folders, a single selection and no filters.
    std::optional<std::string> titre, chemin_defaut;
    std::optional<bool> dossier, plusieurs;
    std::optional<Json> filtres;
};

// The chosen path, the list of them with `multiple`, or null when cancelled.
void selecteur(const Contexte& ctx, const Rappel<JsonOrdonne>& rappel, const Selecteur& options, bool enregistrer) {
    // If the calling window is unknown, the callback receives the error and no chooser is created.
    auto fenetre = fenetre_de(ctx);
    if (!fenetre) return rappel(fenetre.erreur());
    bool dossier = options.dossier.value_or(false);
    // Multiple selection is forced off when saving, whatever the page asks for.
    bool plusieurs = !enregistrer && options.plusieurs.value_or(false);
    // Saving takes precedence over `directory`, so folder selection only ever applies to opening.
    GtkFileChooserAction action = enregistrer ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : dossier   ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
    std::string titre = options.titre.value_or("");
    // An empty title is passed to GTK as null.
    GtkFileChooserNative* n = gtk_file_chooser_native_new(titre.empty() ? nullptr : titre.c_str(),
                                                          GTK_WINDOW((*fenetre)->fenetre), action, nullptr, nullptr);
    GtkFileChooser* c = GTK_FILE_CHOOSER(n);
    gtk_file_chooser_set_select_multiple(c, plusieurs);
    // Overwrite confirmation has an effect only with the save action; it is set every time.
    gtk_file_chooser_set_do_overwrite_confirmation(c, TRUE);
    // An existing directory becomes the starting folder. For any other path, the chooser starts in
    // its parent, and when saving the file name is also prefilled. For example,
    // "/home/u/notes.txt" on save opens "/home/u" with "notes.txt" filled in. A failing
    // is_directory check counts as "not a directory".
    if (std::string defaut = options.chemin_defaut.value_or(""); !defaut.empty()) {
        std::filesystem::path p(defaut);
        std::error_code ec;
        if (std::filesystem::is_directory(p, ec)) {
            gtk_file_chooser_set_current_folder(c, p.c_str());
        } else {
            if (p.has_parent_path()) gtk_file_chooser_set_current_folder(c, p.parent_path().c_str());
            if (enregistrer) gtk_file_chooser_set_current_name(c, p.filename().c_str());
        }
    }
    ajouter_filtres(c, options.filtres);
    // Carries the callback and the multiple flag into the C handler. It is deleted by the
    // closure's destroy notify.
    struct Attente {
        Rappel<JsonOrdonne> rappel;
        bool plusieurs;
    };
    // Only an accept response collects names. Cancelling or closing the chooser answers null.
    g_signal_connect_data(n, "response", G_CALLBACK(+[](GtkNativeDialog* n, gint r, gpointer p) {
                              auto* at = static_cast<Attente*>(p);
                              JsonOrdonne rep = nullptr;
                              if (r == GTK_RESPONSE_ACCEPT) {
                                  // The list and every name in it are freed when this holder
                                  // leaves scope, after they have been copied into JSON.
                                  ListeNoms fichiers(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(n)));
                                  JsonOrdonne liste = JsonOrdonne::array();
                                  for (GSList* l = fichiers.get(); l != nullptr; l = l->next)
                                      liste.push_back(texte_chemin(static_cast<char*>(l->data)));
                                  // With `multiple`, the whole array is returned. Otherwise the
                                  // first name is returned, or null if the chooser returned none.
                                  if (at->plusieurs) rep = liste;
                                  else if (!liste.empty()) rep = liste[0];
                              }
                              at->rappel(std::move(rep));
                              // Drops the chooser's reference once the answer has been sent.
                              g_object_unref(n);
                          }),
                          new Attente{rappel, plusieurs},
                          [](gpointer p, GClosure*) { delete static_cast<Attente*>(p); }, G_CONNECT_DEFAULT);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(n));
}

// A box's row: `oui` and `non` are the option keys of its buttons and their defaults.
Operation operation_boite(std::pair<std::string_view, const char*> oui, std::pair<std::string_view, const char*> non) {
    // Every box reads the same five options. For the message box, which has no second button, the
    // fifth option is read from the OK key again and then ignored, because an empty `non` label is
    // passed on. For example, ask with yesLabel "Go" and no noLabel shows "Go" and "Non".
    return operation_differee<bool>(
        [oui, non](const Contexte& ctx, const Rappel<bool>& rappel, std::optional<std::string> message,
                   std::optional<std::string> titre, std::optional<std::string> genre,
                   std::optional<std::string> etiquette_oui, std::optional<std::string> etiquette_non) {
            // A missing or empty label falls back to the default for its button.
            auto etiquette = [](const std::optional<std::string>& t, const char* defaut) {
                return t && !t->empty() ? *t : std::string(defaut);
            };
            afficher_dialogue(ctx, rappel, OptionsDialogue{std::move(message), std::move(titre), std::move(genre)},
                  etiquette(etiquette_oui, oui.second), non.first.empty() ? "" : etiquette(etiquette_non, non.second));
        },
        arg::texte_optionnel("message"), arg::texte_optionnel("title"), arg::texte_optionnel("kind"), arg::texte_optionnel(oui.first),
        arg::texte_optionnel(non.first.empty() ? oui.first : non.first));
}

// Open and save share one option list; the captured flag alone selects the action.
Operation operation_selecteur(bool enregistrer) {
    return operation_differee<JsonOrdonne>(
        [enregistrer](const Contexte& ctx, const Rappel<JsonOrdonne>& rappel, std::optional<std::string> titre,
                      std::optional<std::string> chemin_defaut, std::optional<bool> dossier,
                      std::optional<bool> plusieurs, std::optional<Json> filtres) {
            selecteur(ctx, rappel,
                      Selecteur{std::move(titre), std::move(chemin_defaut), dossier, plusieurs, std::move(filtres)},
                      enregistrer);
        },
        arg::texte_optionnel("title"), arg::texte_optionnel("defaultPath"), arg::booleen_optionnel("directory"),
        arg::booleen_optionnel("multiple"), arg::valeur_optionnelle("filters"));
}

}  // namespace

// All five rows require the same single permission.
Greffon greffon_dialogue() {
    Greffon g;
    constexpr std::string_view kPermission = "dialog:default";
    g.operations = {
        {.nom = "plugin:dialog|message", .mode = Mode::fenetre,
         .operation = operation_boite({"okLabel", "OK"}, {"", ""}),
         .permissions = {kPermission}},
        {.nom = "plugin:dialog|ask", .mode = Mode::fenetre,
         .operation = operation_boite({"yesLabel", "Oui"}, {"noLabel", "Non"}),
         .permissions = {kPermission}},
        {.nom = "plugin:dialog|confirm", .mode = Mode::fenetre,
         .operation = operation_boite({"okLabel", "OK"}, {"cancelLabel", "Annuler"}),
         .permissions = {kPermission}},
        {.nom = "plugin:dialog|open", .mode = Mode::fenetre,
         .operation = operation_selecteur(false),
         .permissions = {kPermission}},
        {.nom = "plugin:dialog|save", .mode = Mode::fenetre,
         .operation = operation_selecteur(true),
         .permissions = {kPermission}},
    };
    return g;
}

}  // namespace velquin::bureau
