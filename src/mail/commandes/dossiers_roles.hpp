#pragma once
// Folder roles and their order in the folder list.

#include <string>
#include <string_view>
#include <vector>

#include "lib/base/json.hpp"

namespace velquin::mail {

struct DossierMail {
    std::string nom;   // as the server's LIST gives it (modified UTF-7 not decoded)
    std::string role;  // inbox, sent, drafts, archive, junk, trash or autre
};

void to_json(JsonOrdonne& j, const DossierMail& d);

// The role of a folder from its name and its LIST attributes.
std::string role_dossier(std::string_view nom, const std::vector<std::string>& attributs);

// inbox 0, sent 1, drafts 2, archive 3, junk 4, trash 5, autre 6, else 9.
int rang_categorie(std::string_view role);

// By rank, stably.
void trier_dossiers(std::vector<DossierMail>& dossiers);

}  // namespace velquin::mail
