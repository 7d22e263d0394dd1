/*
 * Builds the outgoing message in one pass. It first checks the sender and both recipient lists,
 * then writes the headers, the text part and one part per attachment into a single pre-sized
 * string, and finally fills the SMTP envelope from the addresses it already parsed. Every part is
 * framed by the same boundary from frontiere_aleatoire, and the closing delimiter is written only
 * after the last part. Each attachment is decoded, written and freed before the next one, so at
 * most one decoded attachment is in memory at a time.
 */
#include "mail/envoi/message.hpp"

#include <openssl/rand.h>

#include "lib/texte/base64.hpp"
#include "lib/texte/utf8.hpp"
#include "mail/envoi/adresses.hpp"
#include "mail/envoi/encodage.hpp"
#include "mail/envoi/entetes.hpp"

namespace velquin::mail {

namespace {

std::vector<std::string> liste_entete(const std::vector<Correspondant>& correspondants) {
    std::vector<std::string> out;
    for (const auto& b : correspondants) out.push_back(entete_correspondant(b));
    return out;
}

// Headers, blank line and encoded body of one part.
void ecrire_partie(std::string& out, std::string_view frontiere, std::string_view entetes, std::string_view octets,
                   bool piece_jointe) {
    // The encoding is chosen from the part's own bytes. The name written into the header must
    // match what encoder_corps then produces from the same `t`.
    Transfert t = choisir_transfert(octets, piece_jointe);
    out += "--";
    out += frontiere;
    out += "\r\n";
    out += entetes;
    out += "Content-Transfer-Encoding: ";
    out += nom_transfert(t);
    out += "\r\n\r\n";
    encoder_corps(out, octets, t);
    out += "\r\n";
}

}  // namespace

std::string frontiere_aleatoire() {
    static constexpr char kSymboles[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    unsigned char tirage[64];
    // A failed RAND_bytes draw is simply retried, so the loop ends only once 40 symbols have been
    // taken.
    while (out.size() < 40) {
        if (RAND_bytes(tirage, sizeof tirage) != 1) continue;
        // 248 = 4 * 62: keeping the bytes below it keeps the draw uniform.
        for (unsigned char o : tirage)
            if (o < 248 && out.size() < 40) out += kSymboles[o % 62];
    }
    return out;
}

Resultat<MessagePret> construire_message(Envoi envoi, std::string_view email, std::string_view nom,
                                         std::chrono::system_clock::time_point date) {
    auto de = expediteur(email, nom);
    if (!de) return de.erreur();
    auto a = destinataires(envoi.a);
    if (!a) return a.erreur();
    auto cc = destinataires(envoi.cc);
    if (!cc) return cc.erreur();

    std::string texte = fins_de_ligne_crlf(envoi.texte);
    // This is only a reservation hint, so that `out` rarely has to grow. Each full 76-character
    // base64 line costs 78 bytes with its CRLF. For example, 200 base64 characters give 2*78 + 48
    // + 1024 = 1228 bytes.
    std::size_t estimation = 4096 + texte.size() * 3;
    for (const auto& p : envoi.pieces) estimation += p.base64.size() / 76 * 78 + p.base64.size() % 76 + 1024;

    MessagePret m;
    std::string& out = m.octets;
    out.reserve(estimation);
    ecrire_entete_adresses(out, "From", {entete_correspondant(*de)});
    ecrire_entete(out, "Subject", texte_entete(envoi.objet));
    if (!a->empty()) ecrire_entete_adresses(out, "To", liste_entete(*a));
    if (!cc->empty()) ecrire_entete_adresses(out, "Cc", liste_entete(*cc));
    // An empty repond_a counts as absent, so neither In-Reply-To nor References is written.
    if (envoi.repond_a && !envoi.repond_a->empty()) {
        std::string id = "<" + nettoyer_id_message(*envoi.repond_a) + ">";
        ecrire_entete(out, "In-Reply-To", id);
        // The new id is appended after any earlier references, separated by a space, and the
        // joined value goes through rogner.
        ecrire_entete(out, "References", rogner(envoi.references.value_or("") + " " + id));
    }
    ecrire_entete(out, "MIME-Version", "1.0");
    ecrire_entete(out, "Date", date_entete(date));
    const std::string frontiere = frontiere_aleatoire();
    ecrire_entete(out, "Content-Type", "multipart/mixed; boundary=\"" + frontiere + "\"");
    out += "\r\n";

    ecrire_partie(out, frontiere, "Content-Type: text/plain; charset=utf-8\r\n", texte, false);
    // Swapping with an empty string releases the CRLF copy of the text now that its part is
    // written, before any attachment is decoded.
    std::string().swap(texte);

    for (auto& piece : envoi.pieces) {
        auto octets = base64_decoder(piece.base64);
        // Invalid base64 in any attachment aborts the whole build, and the partly written message
        // is discarded with `m`.
        if (!octets) return octets.erreur();
        std::string().swap(piece.base64);
        std::string entetes = disposition_piece(piece.nom);
        ecrire_entete(entetes, "Content-Type", type_media(piece.type_mime).value_or("application/octet-stream"));
        ecrire_partie(out, frontiere, entetes,
                      std::string_view(reinterpret_cast<const char*>(octets->data()), octets->size()), true);
    }
    // The closing delimiter is the boundary with "--" on both sides. It marks the end of the
    // multipart body.
    out += "--" + frontiere + "--\r\n";

    m.expediteur = de->adresse;
    for (const auto* liste : {&*a, &*cc})
        for (const auto& b : *liste) m.destinataires.push_back(b.adresse);
    // This is checked only after the message is built. A message with only Cc recipients is
    // accepted; with both lists empty the build fails.
    if (m.destinataires.empty()) return erreur("missing destination address, invalid envelope");
    return m;
}

}  // namespace velquin::mail
