// "dialog": message, ask and confirm boxes, open and save choosers. Every
// box answers when the user closes it, without holding the main loop.

#include <memory>

#include "lib/fichiers/chemins.hpp"
#include "plateforme/bureau/constructeur.hpp"
#include "plateforme/bureau/greffons/reponses.hpp"

namespace velquin::bureau {

namespace {

GtkMessageType type_message(const std::string& genre) {
    if (genre == "warning") return GTK_MESSAGE_WARNING;
    if (genre == "error") return GTK_MESSAGE_ERROR;
    return GTK_MESSAGE_INFO;
}

// A box with up to two buttons; the answer is true for the first.
void boite(AppelGreffon& a, const std::string& oui, const std::string& non) {
    const Json& args = a.arguments;
    std::string titre = plateforme::texte_champ(args, "title");
    GtkWidget* d = gtk_message_dialog_new(GTK_WINDOW(a.fenetre.fenetre), GTK_DIALOG_DESTROY_WITH_PARENT,
                                          type_message(plateforme::texte_champ(args, "kind")), GTK_BUTTONS_NONE, "%s",
                                          plateforme::texte_champ(args, "message").c_str());
    gtk_window_set_title(GTK_WINDOW(d), titre.empty() ? a.bureau.configuration().nom_produit.c_str() : titre.c_str());
    if (!non.empty()) gtk_dialog_add_button(GTK_DIALOG(d), non.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(d), oui.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
    auto* rep = new Repondeur(a.repondre);
    g_signal_connect_data(d, "response", G_CALLBACK(+[](GtkDialog* d, gint r, gpointer p) {
                              (*static_cast<Repondeur*>(p))(Reponse::valeur(r == GTK_RESPONSE_OK ? "true" : "false"));
                              gtk_widget_destroy(GTK_WIDGET(d));
                          }),
                          rep, [](gpointer p, GClosure*) { delete static_cast<Repondeur*>(p); }, G_CONNECT_DEFAULT);
    // Closing the window without a button counts as "no".
    g_signal_connect_data(d, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                              (*static_cast<Repondeur*>(p))(Reponse::valeur("false"));
                          }),
                          new Repondeur(a.repondre), [](gpointer p, GClosure*) { delete static_cast<Repondeur*>(p); },
                          G_CONNECT_DEFAULT);
    gtk_window_present(GTK_WINDOW(d));
}

std::string etiquette(const Json& args, const char* cle, const char* defaut) {
    std::string t = plateforme::texte_champ(args, cle);
    return t.empty() ? defaut : t;
}

void ajouter_filtres(GtkFileChooser* c, const Json& args) {
    auto it = args.find("filters");
    if (it == args.end() || !it->is_array()) return;
    for (const auto& f : *it) {
        if (!f.is_object()) continue;
        GtkFileFilter* filtre = gtk_file_filter_new();
        gtk_file_filter_set_name(filtre, plateforme::texte_champ(f, "name").c_str());
        if (auto e = f.find("extensions"); e != f.end() && e->is_array())
            for (const auto& x : *e)
                if (x.is_string()) gtk_file_filter_add_pattern(filtre, ("*." + x.get<std::string>()).c_str());
        gtk_file_chooser_add_filter(c, filtre);
    }
}

void selecteur(AppelGreffon& a, bool enregistrer) {
    const Json& args = a.arguments;
    bool dossier = args.value("directory", false);
    bool plusieurs = !enregistrer && args.value("multiple", false);
    GtkFileChooserAction action = enregistrer ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : dossier   ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
    std::string titre = plateforme::texte_champ(args, "title");
    GtkFileChooserNative* n = gtk_file_chooser_native_new(titre.empty() ? nullptr : titre.c_str(),
                                                          GTK_WINDOW(a.fenetre.fenetre), action, nullptr, nullptr);
    GtkFileChooser* c = GTK_FILE_CHOOSER(n);
    gtk_file_chooser_set_select_multiple(c, plusieurs);
    gtk_file_chooser_set_do_overwrite_confirmation(c, TRUE);
    if (std::string defaut = plateforme::texte_champ(args, "defaultPath"); !defaut.empty()) {
        std::filesystem::path p(defaut);
        std::error_code ec;
        if (std::filesystem::is_directory(p, ec)) {
            gtk_file_chooser_set_current_folder(c, p.c_str());
        } else {
            if (p.has_parent_path()) gtk_file_chooser_set_current_folder(c, p.parent_path().c_str());
            if (enregistrer) gtk_file_chooser_set_current_name(c, p.filename().c_str());
        }
    }
    ajouter_filtres(c, args);
    struct Attente {
        Repondeur repondre;
        bool plusieurs;
    };
    g_signal_connect_data(n, "response", G_CALLBACK(+[](GtkNativeDialog* n, gint r, gpointer p) {
                              auto* at = static_cast<Attente*>(p);
                              JsonOrdonne rep = nullptr;
                              if (r == GTK_RESPONSE_ACCEPT) {
                                  GSList* fichiers = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(n));
                                  JsonOrdonne liste = JsonOrdonne::array();
                                  for (GSList* l = fichiers; l != nullptr; l = l->next) {
                                      liste.push_back(texte_chemin(static_cast<char*>(l->data)));
                                      g_free(l->data);
                                  }
                                  g_slist_free(fichiers);
                                  if (at->plusieurs) rep = liste;
                                  else if (!liste.empty()) rep = liste[0];
                              }
                              at->repondre(Reponse::valeur(json_compact(rep)));
                              g_object_unref(n);
                          }),
                          new Attente{a.repondre, plusieurs},
                          [](gpointer p, GClosure*) { delete static_cast<Attente*>(p); }, G_CONNECT_DEFAULT);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(n));
}

}  // namespace

Greffon greffon_dialogue() {
    Greffon g;
    g.operations["plugin:dialog|message"] = [](AppelGreffon& a) { boite(a, etiquette(a.arguments, "okLabel", "OK"), ""); };
    g.operations["plugin:dialog|ask"] = [](AppelGreffon& a) {
        boite(a, etiquette(a.arguments, "yesLabel", "Oui"), etiquette(a.arguments, "noLabel", "Non"));
    };
    g.operations["plugin:dialog|confirm"] = [](AppelGreffon& a) {
        boite(a, etiquette(a.arguments, "okLabel", "OK"), etiquette(a.arguments, "cancelLabel", "Annuler"));
    };
    g.operations["plugin:dialog|open"] = [](AppelGreffon& a) { selecteur(a, false); };
    g.operations["plugin:dialog|save"] = [](AppelGreffon& a) { selecteur(a, true); };
    return g;
}

}  // namespace velquin::bureau
