#pragma once
// Finishing a scheme request with a status, a content type and a body.

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <vector>

namespace velquin::bureau {

void terminer_requete(WebKitURISchemeRequest* requete, int statut, std::string_view type, std::string corps);
void terminer_requete(WebKitURISchemeRequest* requete, int statut, std::string_view type,
                      std::vector<std::uint8_t> corps);

}  // namespace velquin::bureau
