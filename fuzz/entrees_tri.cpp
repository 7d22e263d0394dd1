/*
 * Checks the sorting batch's analysis. The JSON-LD scanner and the invoice routing run on the raw
 * bytes, then the bytes are analysed as a mail and turned into a batch entry with a fixed internal
 * date. Every size and count limit from limites.hpp is checked, along with UTF-8 validity of each
 * text and the link between each attachment sheet and its analysed part.
 */
#include "entrees_tri.hpp"

#include <cstdlib>
#include <string_view>

#include "lib/texte/utf8.hpp"
#include "mail/mime/analyse.hpp"
#include "mail/tri/factures.hpp"
#include "mail/tri/json_ld.hpp"
#include "mail/tri/limites.hpp"
#include "mail/tri/mail_tri.hpp"

namespace velquin::fuzz {

namespace {

void verifier(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

void tri_analyse(const std::uint8_t* octets, std::size_t taille) {
    using namespace mail::tri;
    const std::string_view texte(reinterpret_cast<const char*>(octets), taille);

    const auto blocs = extraire_json_ld(texte);
    // At most kJsonLdMax blocks, each strictly under kTailleMaxJsonLd.
    verifier(blocs.size() <= kJsonLdMax);
    for (const auto& b : blocs) verifier(b.size() < kTailleMaxJsonLd);
    (void)candidate_facture({"scan.pdf", "", texte}, false);
    (void)candidate_facture({"f.xml", "application/xml", texte}, false);

    auto analyse = mail::mime::analyser_mail(texte);
    if (!analyse) return;
    const MailTri m = construire_mail_tri(1, *analyse, "01-Jan-2026 00:00:00 +0000");
    verifier(m.texte.size() <= TEXTE_MAX_TRI && utf8_valide(m.texte));
    for (const std::string* s : {&m.message_id, &m.de_nom, &m.de, &m.objet, &m.date}) verifier(utf8_valide(*s));
    // A date is always filled in, even when the mail has none, since the internal date is
    // supplied.
    verifier(!m.date.empty());
    verifier(m.calendriers.size() <= kCalendriersMax);
    for (const auto& c : m.calendriers) verifier(c.size() < kTailleMaxCalendrier && utf8_valide(c));
    // JSON-LD blocks are capped per HTML body, so their total is at most kJsonLdMax times the
    // number of HTML bodies.
    verifier(m.json_ld.size() <= kJsonLdMax * analyse->corps_html.size());
    verifier(m.pieces.size() == analyse->pieces.size());
    for (std::size_t i = 0; i < m.pieces.size(); ++i) {
        // Sheets keep the analysis order, so index i names the ith attachment.
        verifier(m.pieces[i].index == i);
        verifier(m.pieces[i].taille == analyse->parties[analyse->pieces[i]].contenu.size());
        // A base64 attachment's size must stay within kTailleMaxPiece.
        if (m.pieces[i].base64) verifier(m.pieces[i].taille <= kTailleMaxPiece);
    }
}

}  // namespace velquin::fuzz
