#include "mail/compte/compte.hpp"

namespace velquin::mail {

void to_json(JsonOrdonne& j, const Compte& c) {
    j = JsonOrdonne::object();
    j["email"] = c.email;
    j["nom"] = c.nom;
    j["utilisateur"] = c.utilisateur;
    j["imap_hote"] = c.imap_hote;
    j["imap_port"] = c.imap_port;
    j["smtp_hote"] = c.smtp_hote;
    j["smtp_port"] = c.smtp_port;
}

std::string ecrire_compte(const Compte& c) {
    JsonOrdonne j = c;
    // Texts come from JSON arguments or a read file, so they are UTF-8.
    return j.dump(2, ' ', false, JsonOrdonne::error_handler_t::replace);
}

}  // namespace velquin::mail
