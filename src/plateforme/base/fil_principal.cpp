#include "plateforme/base/fil_principal.hpp"

#include <glib.h>

namespace velquin::plateforme {

namespace {

gboolean appeler_fonction(gpointer p) {
    (*static_cast<std::function<void()>*>(p))();
    return G_SOURCE_REMOVE;
}

void liberer(gpointer p) { delete static_cast<std::function<void()>*>(p); }

}  // namespace

void sur_fil_principal(std::function<void()> f) {
    GMainContext* principal = g_main_context_default();
    // Only the thread running the loop owns the context; any other thread
    // (or any thread before the loop runs) queues the work.
    if (g_main_context_is_owner(principal)) {
        f();
        return;
    }
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, appeler_fonction, new std::function<void()>(std::move(f)), liberer);
    g_source_attach(source, principal);
    g_source_unref(source);
}

}  // namespace velquin::plateforme
