/*
 * Builds a batch entry from an analysed mail. It copies the headers and takes the date from the
 * Date header, else from the converted internal date. The main text is cut to TEXTE_MAX_TRI bytes
 * on a UTF-8 boundary. JSON-LD blocks come from the HTML bodies and calendar texts from the
 * calendar parts. The keyword flag is computed from the subject and the cut text, and it feeds the
 * invoice test of every attachment.
 */
#include "mail/tri/mail_tri.hpp"

#include "lib/texte/casse.hpp"
#include "lib/texte/utf8.hpp"
#include "mail/mime/analyse.hpp"
#include "mail/mime/dates.hpp"
#include "mail/mime/en_tetes_bruts.hpp"
#include "mail/tri/json_ld.hpp"
#include "mail/tri/limites.hpp"
#include "mail/tri/mots_cles.hpp"
#include "mail/tri/texte.hpp"

namespace velquin::mail::tri {

namespace {

// A part's content as text: a text part's text, another part's bytes when
// they are UTF-8; nothing for containers and other bytes.
std::optional<std::string_view> contenu_texte(const mime::Partie& p) {
    switch (p.nature) {
        case mime::NaturePartie::texte:
            return std::string_view(p.contenu);
        case mime::NaturePartie::conteneur:
            return std::nullopt;
        default:
            if (utf8_valide(p.contenu)) return std::string_view(p.contenu);
            return std::nullopt;
    }
}

bool finit_par(std::string_view s, std::string_view fin) {
    return s.size() >= fin.size() && s.substr(s.size() - fin.size()) == fin;
}

bool partie_calendrier(const mime::Partie& p) {
    const std::string type = minuscules_ascii(p.type_mime);
    if (type == "text/calendar" || type == "application/ics") return true;
    // Types are compared without ASCII case, so "TEXT/CALENDAR" counts; otherwise a name ending in
    // ".ics" makes a calendar part.
    return finit_par(mime::minuscules_unicode(p.nom), ".ics");
}

}  // namespace

MailTri mail_trop_gros(std::uint32_t uid) {
    MailTri m;
    m.uid = uid;
    m.trop_gros = true;
    return m;
}

MailTri construire_mail_tri(std::uint32_t uid, const mime::MailAnalyse& mail,
                            std::optional<std::string_view> date_interne) {
    MailTri m;
    m.uid = uid;
    m.message_id = mail.entetes.message_id;
    m.de_nom = mail.entetes.de.nom;
    m.de = mail.entetes.de.adresse;
    m.objet = mail.entetes.objet;
    if (!mail.entetes.date.empty()) {
        m.date = mail.entetes.date;
    } else if (date_interne) {
        // An internal date that does not parse leaves the date empty.
        m.date = mime::date_interne_rfc3339(*date_interne).value_or("");
    }

    std::string texte = mime::texte_principal(mail);
    // couper_texte returns a prefix, so resizing to its length cuts the string in place without
    // splitting a UTF-8 sequence.
    texte.resize(couper_texte(texte, TEXTE_MAX_TRI).size());
    m.texte = std::move(texte);

    for (std::size_t i : mail.corps_html) {
        // An out-of-range body index is skipped rather than read.
        if (i >= mail.parties.size()) continue;
        if (auto t = contenu_texte(mail.parties[i])) {
            auto blocs = extraire_json_ld(*t);
            for (auto& b : blocs) m.json_ld.push_back(std::move(b));
        }
    }

    for (const mime::Partie& p : mail.parties) {
        // Parts are taken in order, and once five texts are kept the loop ends; parts of 1,000,000
        // bytes or more are skipped without counting.
        if (m.calendriers.size() >= kCalendriersMax) break;
        if (!partie_calendrier(p) || p.contenu.size() >= kTailleMaxCalendrier) continue;
        if (auto t = contenu_texte(p)) m.calendriers.emplace_back(*t);
    }

    const bool drapeau = drapeau_mots_cles(m.objet, m.texte);
    std::vector<std::string> types;
    types.reserve(mail.pieces.size());
    // at() checks every attachment index before any use, so the plain indexing below meets only
    // checked indices. All type strings are built before any view into them is taken, so the views
    // held by sources stay valid until pieces_facture returns.
    for (std::size_t i : mail.pieces) types.push_back(minuscules_ascii(mail.parties.at(i).type_mime));
    std::vector<PieceSource> sources;
    sources.reserve(mail.pieces.size());
    for (std::size_t k = 0; k < mail.pieces.size(); ++k) {
        const mime::Partie& p = mail.parties[mail.pieces[k]];
        sources.push_back({p.nom, types[k], p.contenu});
    }
    m.pieces = pieces_facture(sources, drapeau);
    return m;
}

}  // namespace velquin::mail::tri
