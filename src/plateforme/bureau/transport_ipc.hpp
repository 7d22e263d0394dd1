#pragma once
// The page's calls to the local side, over the application's scheme.

#include <webkit2/webkit2.h>

#include <string_view>

namespace velquin::bureau {

class Bureau;

// Answers one call to `nom_code` (percent-escaped), on the main thread:
// refused unless the window's local content sent it, then handed to the
// bridge.
void traiter_ipc(Bureau& bureau, WebKitURISchemeRequest* requete, std::string_view nom_code);

}  // namespace velquin::bureau
