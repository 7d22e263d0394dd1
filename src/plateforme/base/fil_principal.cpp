#include "plateforme/base/fil_principal.hpp"

#include <glib.h>

namespace velquin::plateforme {

namespace {

gboolean executer(gpointer p) {
    (*static_cast<std::function<void()>*>(p))();
    return G_SOURCE_REMOVE;
}

void liberer(gpointer p) { delete static_cast<std::function<void()>*>(p); }

}  // namespace

void sur_fil_principal(std::function<void()> f) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, executer, new std::function<void()>(std::move(f)), liberer);
}

}  // namespace velquin::plateforme
