#pragma once
// Sender, recipients and reply ids of a mail to send.

#include <string>
#include <string_view>
#include <vector>

#include "lib/base/resultat.hpp"

namespace velquin::mail {

struct Correspondant {
    std::string nom;      // display name; empty when none
    std::string adresse;  // for the envelope, as typed
    std::string entete;   // the address as written in a header (ASCII domain)
};

// local-part "@" domain: a dot-atom or quoted local part; a host name or an
// address literal in brackets. UTF-8 letters are allowed in both.
bool adresse_valide(std::string_view adresse);

// The account's mailbox: its address, named by `nom`, or by the address
// itself when `nom` is empty. "Adresse d'envoi invalide." for a bad address.
Resultat<Correspondant> expediteur(std::string_view email, std::string_view nom);

// Each non-blank entry read as one mailbox, in order; "Adresse invalide : {}"
// with the first entry that does not read, as given.
Resultat<std::vector<Correspondant>> destinataires(const std::vector<std::string>& entrees);

// The text without the "<" and ">" at its start and at its end.
std::string nettoyer_id_message(std::string_view id);

}  // namespace velquin::mail
