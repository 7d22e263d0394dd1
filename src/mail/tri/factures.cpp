/*
 * Marks which attachments of a mail are invoice candidates and encodes their content.
 * candidate_facture first treats a piece as XML or PDF, judging by name extension, MIME type or
 * the "%PDF-" magic, and applies the size limit. test_xml and test_pdf then look for invoice
 * evidence: a root-element word in the XML head, a keyword in the name, the mail's keyword flag,
 * or the name of an embedded e-invoice XML. pieces_facture applies this to every attachment and
 * keeps their order.
 */
#include "mail/tri/factures.hpp"

#include "lib/texte/base64.hpp"
#include "mail/mime/en_tetes_bruts.hpp"
#include "mail/tri/limites.hpp"
#include "mail/tri/mots_cles.hpp"
#include "mail/tri/texte.hpp"

namespace velquin::mail::tri {

namespace {

bool finit_par(std::string_view s, std::string_view fin) {
    return s.size() >= fin.size() && s.substr(s.size() - fin.size()) == fin;
}

// A PDF counts when its lower-cased name holds a keyword, when the whole mail is flagged, or when
// its bytes mention a Factur-X, ZUGFeRD or XRechnung XML file name.
bool test_pdf(const PieceSource& p, std::string_view nom_bas, bool drapeau_mail) {
    if (contient_mot_cle(nom_bas)) return true;
    if (drapeau_mail) return true;
    return contient_ascii_sans_casse(p.contenu, "factur-x.xml") ||
           contient_ascii_sans_casse(p.contenu, "zugferd-invoice.xml") || contient_xrechnung(p.contenu);
}

bool test_xml(const PieceSource& p, std::string_view nom_bas, bool pdf, bool drapeau_mail) {
    // substr clamps, so a shorter content is searched whole.
    std::string_view tete = p.contenu.substr(0, kTeteXml);
    if (contient_ascii_sans_casse(tete, "invoice") || contient_ascii_sans_casse(tete, "creditnote")) return true;
    // An XML piece without an invoice word in its head still passes when it also looks like a PDF
    // and passes the PDF test.
    return pdf && test_pdf(p, nom_bas, drapeau_mail);
}

}  // namespace

bool contient_xrechnung(std::string_view octets) { return contient_ascii_sans_casse(octets, "xrechnung.xml"); }

bool candidate_facture(const PieceSource& p, bool drapeau_mail) {
    const std::string nom_bas = mime::minuscules_unicode(p.nom);
    const std::string_view type = p.type_mime;
    const bool petite = p.contenu.size() <= kTailleMaxPiece;
    const bool pdf = finit_par(nom_bas, ".pdf") || type == "application/pdf" ||
                     (p.contenu.size() >= 5 && p.contenu.starts_with("%PDF-"));
    // The ".xml" name is checked first, so "facture.xml" sent as application/pdf takes the XML
    // path.
    if (finit_par(nom_bas, ".xml")) return petite && test_xml(p, nom_bas, pdf, drapeau_mail);
    // A type shorter than 4 covers the empty type of a part without Content-Type; then only PDF
    // evidence can make a candidate.
    if (type.size() < 4) return pdf && petite && test_pdf(p, nom_bas, drapeau_mail);
    // "/xml" matches both "application/xml" and "text/xml".
    if (petite && finit_par(type, "/xml")) return test_xml(p, nom_bas, pdf, drapeau_mail);
    if (petite && pdf) return test_pdf(p, nom_bas, drapeau_mail);
    return false;
}

std::vector<PieceExtraite> pieces_facture(const std::vector<PieceSource>& pieces, bool drapeau_mail) {
    std::vector<PieceExtraite> r;
    r.reserve(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const PieceSource& p = pieces[i];
        // Every attachment gets an entry with index, name, type and size; base64 stays null unless
        // it is a candidate.
        PieceExtraite e{i, std::string(p.nom), std::string(p.type_mime), p.contenu.size(), std::nullopt};
        if (candidate_facture(p, drapeau_mail)) e.base64 = base64_encoder(p.contenu);
        r.push_back(std::move(e));
    }
    return r;
}

}  // namespace velquin::mail::tri
