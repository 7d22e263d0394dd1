/*
 * Gives each mail folder a role and orders folders for display. role_dossier lowercases the name
 * and the attributes, then tests the roles in a fixed order; the first match wins. rang_categorie
 * maps a role to a rank, and trier_dossiers sorts by that rank, keeping the server's order within
 * each rank.
 */
#include "mail/commandes/dossiers_roles.hpp"

#include <algorithm>
#include <initializer_list>

#include "mail/mime/en_tetes_bruts.hpp"

namespace velquin::mail {

void to_json(JsonOrdonne& j, const DossierMail& d) {
    j = JsonOrdonne::object();
    j["nom"] = d.nom;
    j["role"] = d.role;
}

std::string role_dossier(std::string_view nom, const std::vector<std::string>& attributs) {
    // Matching is by substring on lowercase text. The attribute "\Sent" contains "sent", and the
    // folder "Éléments envoyés" contains "envoy".
    const std::string n = mime::minuscules_unicode(nom);
    std::vector<std::string> attrs;
    attrs.reserve(attributs.size());
    for (const auto& a : attributs) attrs.push_back(mime::minuscules_unicode(a));
    auto attribut = [&](std::string_view mot) {
        return std::any_of(attrs.begin(), attrs.end(), [&](const std::string& a) { return a.find(mot) != a.npos; });
    };
    auto dans_nom = [&](std::initializer_list<std::string_view> mots) {
        return std::any_of(mots.begin(), mots.end(), [&](std::string_view m) { return n.find(m) != n.npos; });
    };
    // Only the exact name, in any case, is the inbox. "INBOX.Sent" goes on and becomes sent.
    if (n == "inbox") return "inbox";
    // The order of these tests decides ties: "Spam envoyé" is sent, not junk.
    if (attribut("sent") || dans_nom({"sent", "envoy"})) return "sent";
    if (attribut("drafts") || dans_nom({"draft", "brouillon"})) return "drafts";
    if (attribut("trash") || dans_nom({"trash", "deleted", "corbeille"})) return "trash";
    if (attribut("junk") || dans_nom({"junk", "spam", "indésirable"})) return "junk";
    if (attribut("archive") || dans_nom({"archive"})) return "archive";
    return "autre";
}

int rang_categorie(std::string_view role) {
    static constexpr std::string_view ordre[] = {"inbox", "sent", "drafts", "archive", "junk", "trash", "autre"};
    for (int i = 0; i < 7; ++i)
        if (ordre[i] == role) return i;
    // Unknown roles rank 9, after "autre" at 6.
    return 9;
}

void trier_dossiers(std::vector<DossierMail>& dossiers) {
    std::stable_sort(dossiers.begin(), dossiers.end(), [](const DossierMail& x, const DossierMail& y) {
        return rang_categorie(x.role) < rang_categorie(y.role);
    });
}

}  // namespace velquin::mail
