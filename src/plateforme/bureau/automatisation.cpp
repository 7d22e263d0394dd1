// WebDriver sessions (WebKitWebDriver): started with --automation, the web
// context accepts a session and hands it the main web view.

#include "plateforme/base/tenu.hpp"
#include "plateforme/bureau/bureau.hpp"

namespace velquin::bureau {

namespace {

// Each session gets the first window's web view, or null when no window exists yet.
WebKitWebView* vue_pour_session(WebKitAutomationSession*, gpointer donnees) {
    auto* b = static_cast<Bureau*>(donnees);
    Fenetre* f = b->fenetre_principale();
    return f != nullptr ? f->vue : nullptr;
}

// Reports the product name and the configured major, minor and patch numbers to the session;
// pre-release identifiers are not sent.
void session_demarree(WebKitWebContext*, WebKitAutomationSession* session, gpointer donnees) {
    auto* b = static_cast<Bureau*>(donnees);
    plateforme::Tenu<WebKitApplicationInfo, &webkit_application_info_unref> info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), b->configuration().nom_produit.c_str());
    const auto& v = b->configuration().version;
    webkit_application_info_set_version(info.get(), static_cast<guint64>(v.majeur), static_cast<guint64>(v.mineur),
                                        static_cast<guint64>(v.correctif));
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(vue_pour_session), b);
}

}  // namespace

void brancher_automatisation(Bureau& bureau) {
    webkit_web_context_set_automation_allowed(bureau.contexte_web(), TRUE);
    // The Bureau's address is the handler's data and the handler is never disconnected, so the
    // Bureau must outlive the web context's emissions.
    g_signal_connect(bureau.contexte_web(), "automation-started", G_CALLBACK(session_demarree), &bureau);
}

}  // namespace velquin::bureau
