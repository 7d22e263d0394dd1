#include "mail/mime/adresses.hpp"

#include <functional>

#include "mail/mime/gmime.hpp"
#include "mail/mime/mots_encodes.hpp"

namespace velquin::mail::mime {

namespace {

Adresse lire_adresse(InternetAddress* a) {
    Adresse r;
    r.nom = texte_utf8(internet_address_get_name(a));
    if (INTERNET_ADDRESS_IS_MAILBOX(a))
        r.adresse = texte_utf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)));
    return r;
}

// Calls `f` for each mailbox of the list, group members in their place.
void parcourir(InternetAddressList* liste, const std::function<bool(InternetAddress*)>& f) {
    if (!liste) return;
    int n = internet_address_list_length(liste);
    for (int i = 0; i < n; ++i) {
        InternetAddress* a = internet_address_list_get_address(liste, i);
        if (INTERNET_ADDRESS_IS_GROUP(a)) {
            InternetAddressList* membres = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a));
            int m = membres ? internet_address_list_length(membres) : 0;
            for (int k = 0; k < m; ++k) {
                InternetAddress* b = internet_address_list_get_address(membres, k);
                if (INTERNET_ADDRESS_IS_MAILBOX(b) && !f(b)) return;
            }
        } else if (!f(a)) {
            return;
        }
    }
}

Objet<InternetAddressList> lire_liste(std::string_view valeur) {
    initialiser_gmime();
    std::string c = adresses_mots_decodes(valeur.substr(0, valeur.find('\0')));
    return Objet<InternetAddressList>(internet_address_list_parse(nullptr, c.c_str()));
}

}  // namespace

std::string adresse_texte(const Adresse& a) {
    if (!a.nom.empty() && !a.adresse.empty()) return a.nom + " <" + a.adresse + ">";
    if (!a.adresse.empty()) return a.adresse;
    return a.nom;
}

std::vector<std::string> adresses_texte(std::optional<std::string_view> valeur) {
    std::vector<std::string> r;
    if (!valeur) return r;
    auto liste = lire_liste(*valeur);
    parcourir(liste.get(), [&](InternetAddress* a) {
        r.push_back(adresse_texte(lire_adresse(a)));
        return true;
    });
    return r;
}

std::optional<Adresse> premiere_adresse(std::string_view valeur) {
    std::optional<Adresse> r;
    auto liste = lire_liste(valeur);
    parcourir(liste.get(), [&](InternetAddress* a) {
        r = lire_adresse(a);
        return false;
    });
    return r;
}

}  // namespace velquin::mail::mime
