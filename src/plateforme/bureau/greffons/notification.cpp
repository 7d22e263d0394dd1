// "notification": the page's Notification object is granted for the
// embedded content and shown by WebKit; the plugin calls show through the
// desktop's notification service.

#include <gio/gio.h>

#include "plateforme/base/tenu.hpp"
#include "plateforme/bureau/greffons/greffon.hpp"
#include "plateforme/bureau/greffons/greffons.hpp"

namespace velquin::bureau {

namespace {

// Returns true only for the scheme "velquin" with host "localhost". A null origin, or a null
// scheme or host, gives false.
bool origine_locale(WebKitSecurityOrigin* o) {
    if (o == nullptr) return false;
    const char* schema = webkit_security_origin_get_protocol(o);
    const char* hote = webkit_security_origin_get_host(o);
    return schema != nullptr && hote != nullptr && std::string_view(schema) == "velquin" &&
           std::string_view(hote) == "localhost";
}

// Requests other than notification requests return FALSE, leaving them to other handlers. The "/"
// after kOrigine keeps a URI whose host only begins with the same text from matching. Returning
// TRUE marks the request as handled.
gboolean demande_permission(WebKitWebView* vue, WebKitPermissionRequest* req, gpointer) {
    if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(req)) return FALSE;
    const char* uri = webkit_web_view_get_uri(vue);
    if (uri != nullptr && std::string_view(uri).starts_with(std::string(kOrigine) + "/"))
        webkit_permission_request_allow(req);
    else
        webkit_permission_request_deny(req);
    return TRUE;
}

// Only the "notifications" query is answered: granted for the local origin, denied for every other
// origin.
gboolean etat_permission(WebKitWebView*, WebKitPermissionStateQuery* q, gpointer) {
    if (std::string_view(webkit_permission_state_query_get_name(q)) != "notifications") return FALSE;
    webkit_permission_state_query_finish(q, origine_locale(webkit_permission_state_query_get_security_origin(q))
                                                ? WEBKIT_PERMISSION_STATE_GRANTED
                                                : WEBKIT_PERMISSION_STATE_DENIED);
    return TRUE;
}

// Fetches the session bus asynchronously. The title and body are copied into a heap pair, and the
// unique_ptr frees it on every path, including when the bus cannot be reached. The Notify
// arguments are: application name, replaces-id 0 (a new notification), no icon, summary, body,
// empty actions and hints, and a timeout of -1 (the server's default).
void montrer(const std::string& titre, const std::string& corps) {
    g_bus_get(G_BUS_TYPE_SESSION, nullptr,
              [](GObject*, GAsyncResult* res, gpointer p) {
                  std::unique_ptr<std::pair<std::string, std::string>> m(
                      static_cast<std::pair<std::string, std::string>*>(p));
                  plateforme::ObjetG<GDBusConnection> bus(g_bus_get_finish(res, nullptr));
                  if (!bus) return;
                  // Both builders start empty and are consumed by g_variant_new.
                  GVariantBuilder actions, indices;
                  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
                  g_variant_builder_init(&indices, G_VARIANT_TYPE("a{sv}"));
                  g_dbus_connection_call(bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                         "org.freedesktop.Notifications", "Notify",
                                         g_variant_new("(susssasa{sv}i)", "Velquin", 0u, "", m->first.c_str(),
                                                       m->second.c_str(), &actions, &indices, -1),
                                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
              },
              new std::pair<std::string, std::string>(titre, corps));
}

// A title is required and the body defaults to "". Success is returned before the bus is reached,
// so delivery failures are never reported to the page.
Resultat<Rien> notifier(std::optional<std::string> titre, std::optional<std::string> corps) {
    if (!titre || titre->empty()) return erreur("Titre de notification manquant");
    montrer(*titre, corps.value_or(""));
    return Rien{};
}

}  // namespace

Greffon greffon_notification() {
    Greffon g;
    // Seeds the web context with kOrigine as an allowed origin for notifications. The origin and
    // the list are released when this scope ends.
    g.initialiser = [](Bureau& b) {
        plateforme::Tenu<WebKitSecurityOrigin, &webkit_security_origin_unref> o(
            webkit_security_origin_new_for_uri(std::string(kOrigine).c_str()));
        plateforme::Tenu<GList, &g_list_free> permis(g_list_append(nullptr, o.get()));
        webkit_web_context_initialize_notification_permissions(b.contexte_web(), permis.get(), nullptr);
    };
    // Runs for each window so that every view answers notification requests and state queries
    // through the handlers above.
    g.preparer_fenetre = [](Bureau&, Fenetre& f) {
        g_signal_connect(f.vue, "permission-request", G_CALLBACK(demande_permission), nullptr);
        g_signal_connect(f.vue, "query-permission-state", G_CALLBACK(etat_permission), nullptr);
    };
    constexpr std::string_view kPermission = "notification:default";
    g.operations = {
        {.nom = "plugin:notification|is_permission_granted", .mode = Mode::fenetre,
         .operation = operation([] { return Resultat<bool>(true); }),
         .permissions = {kPermission}},
        {.nom = "plugin:notification|request_permission", .mode = Mode::fenetre,
         .operation = operation([] { return Resultat<std::string>("granted"); }),
         .permissions = {kPermission}},
        {.nom = "plugin:notification|notify", .mode = Mode::fenetre,
         .operation = operation(&notifier, arg::texte_optionnel("title"), arg::texte_optionnel("body")),
         .permissions = {kPermission}},
    };
    return g;
}

}  // namespace velquin::bureau
