// Body and attachment lists follow RFC 8621 (JMAP Mail), section 4.1.4:
// walk the part tree with the enclosing multipart's subtype, whether we are
// inside a multipart/alternative, and three lists (text bodies, HTML bodies,
// attachments; either body list may be "off").
// - A part is inline when its disposition is not "attachment", its type is
//   text/plain, text/html or image|audio|video/*, and it is the first child,
//   or (outside multipart/related) it is a media part or has no file name.
// - A multipart is walked with its own subtype; "alternative" is inherited.
// - An inline child of a multipart/alternative goes to the text list
//   (text/plain), the HTML list (text/html) or the attachments (media).
// - Elsewhere an inline part goes to each list still on; inside an
//   alternative, text/plain turns the HTML list off for the rest of that
//   multipart and text/html the text list. A media part also goes to the
//   attachments when one of the lists is off.
// - Every other part (message/rfc822 included, never walked into) is an
//   attachment.
// - After an alternative, a list that gained nothing there receives what
//   the other list gained there.
// Attachments are numbered from 0 in the order this walk finds them.

#include "mail/mime/analyse.hpp"

#include <unordered_map>

#include "lib/texte/casse.hpp"
#include "lib/texte/utf8.hpp"
#include "mail/mime/adresses.hpp"
#include "mail/mime/dates.hpp"
#include "mail/mime/gmime.hpp"
#include "mail/mime/html.hpp"
#include "mail/mime/jeux_caracteres.hpp"
#include "mail/mime/mots_encodes.hpp"
#include "mail/mime/parametres.hpp"
#include "mail/mime/reparation.hpp"
#include "mail/mime/transfert.hpp"

namespace velquin::mail::mime {

namespace {

bool media(std::string_view type) {
    return type.starts_with("image/") || type.starts_with("audio/") || type.starts_with("video/");
}

// A memory stream sized for `prevu` bytes, so that large parts are not
// copied while it grows.
Objet<GMimeStream> tampon_prevu(gint64 prevu) {
    GByteArray* tableau = g_byte_array_sized_new(prevu > 0 ? static_cast<guint>(prevu) : 0);
    return Objet<GMimeStream>(g_mime_stream_mem_new_with_byte_array(tableau));
}

bool est_blanc(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

using Frontieres = std::vector<const char*>;

// The message source as GMime holds it, for the bytes parts span in it.
class Source {
public:
    explicit Source(GMimeStream* flux) : tout_(etendue_flux(flux).value_or(std::string_view())) {}

    // The encoded bytes of a part's content; a CR just before the LF of a
    // delimiter belongs to the delimiter (GMime leaves it at the end of a
    // message that ends on its closing delimiter).
    std::optional<std::string_view> contenu(GMimeDataWrapper* donnees) const {
        auto vue = etendue_flux(g_mime_data_wrapper_get_stream(donnees));
        if (!vue || !dedans(*vue)) return vue;
        const std::size_t fin = static_cast<std::size_t>(vue->data() + vue->size() - tout_.data());
        if (!vue->empty() && vue->back() == '\r' && tout_.substr(fin).starts_with("\n--")) vue->remove_suffix(1);
        return vue;
    }

    // The source bytes of an attached message: from the end of its part's
    // header block (the blank line) to the next delimiter of any enclosing
    // multipart (`frontieres`, innermost last; the end of the source
    // without one).
    std::optional<std::string_view> message(GMimeObject* partie, GMimeMessage* m,
                                            const std::vector<const char*>& frontieres) const {
        if (tout_.empty()) return std::nullopt;
        std::size_t debut = 0;
        if (!frontieres.empty()) {
            if (auto d = premier_entete(partie)) {
                debut = *d;
            } else {
                // A part without headers: the line after the delimiter before
                // the attached message's first header.
                auto a = premier_entete(GMIME_OBJECT(m));
                if (!a) a = premier_entete(g_mime_message_get_mime_part(m));
                if (!a) return std::nullopt;
                const std::string delimiteur = std::string("\n--") + frontieres.back();
                const std::size_t p = tout_.rfind(delimiteur, *a);
                if (p == std::string_view::npos) return std::nullopt;
                const std::size_t nl = tout_.find('\n', p + 1);
                if (nl == std::string_view::npos) return std::nullopt;
                debut = nl + 1;
            }
        }
        // Past the part's header block and its blank line.
        for (;;) {
            const std::size_t nl = tout_.find('\n', debut);
            if (nl == std::string_view::npos) return std::nullopt;
            const bool vide = nl == debut || (nl == debut + 1 && tout_[debut] == '\r');
            debut = nl + 1;
            if (vide) break;
        }
        std::size_t fin = tout_.size();
        for (const char* frontiere : frontieres) {
            const std::string delimiteur = std::string("\n--") + frontiere;
            for (std::size_t p = tout_.find(delimiteur, debut > 0 ? debut - 1 : 0); p != std::string_view::npos && p < fin;
                 p = tout_.find(delimiteur, p + 1)) {
                const std::size_t apres = p + delimiteur.size();
                if (apres == tout_.size() || est_blanc(tout_[apres]) || tout_.substr(apres).starts_with("--")) {
                    fin = p > 0 && tout_[p - 1] == '\r' ? p - 1 : p;
                    break;
                }
            }
        }
        if (fin < debut) fin = debut;
        return tout_.substr(debut, fin - debut);
    }

private:
    // The offset of an object's first header, nullopt without one.
    static std::optional<std::size_t> premier_entete(GMimeObject* o) {
        GMimeHeaderList* liste = o ? g_mime_object_get_header_list(o) : nullptr;
        std::optional<std::size_t> r;
        for (int i = 0; liste && i < g_mime_header_list_get_count(liste); ++i) {
            const gint64 d = g_mime_header_get_offset(g_mime_header_list_get_header_at(liste, i));
            if (d >= 0 && (!r || static_cast<std::size_t>(d) < *r)) r = static_cast<std::size_t>(d);
        }
        return r;
    }

    bool dedans(std::string_view v) const {
        return !tout_.empty() && v.data() >= tout_.data() && v.data() + v.size() <= tout_.data() + tout_.size();
    }

    std::string_view tout_;
};

// Decodes `texte` in a transfer encoding GMime reads right (quoted-printable,
// uuencode once past its "begin" line).
std::string decoder_gmime(std::string_view texte, GMimeContentEncoding codage) {
    GMimeEncoding etat;
    g_mime_encoding_init_decode(&etat, codage);
    if (codage == GMIME_CONTENT_ENCODING_UUENCODE) etat.state |= GMIME_UUDECODE_STATE_BEGIN;
    std::string r(g_mime_encoding_outlen(&etat, texte.size()) + 16, '\0');
    std::size_t n = g_mime_encoding_step(&etat, texte.data(), texte.size(), r.data());
    n += g_mime_encoding_flush(&etat, "", 0, r.data() + n);
    r.resize(n);
    return r;
}

// Uuencoded data: the lines from the one after "begin" to "end"; without a
// "begin" line the content as it stands.
std::string decoder_uu(std::string_view texte) {
    for (std::size_t pos = 0; pos < texte.size();) {
        std::size_t fin = texte.find('\n', pos);
        if (fin == std::string_view::npos) break;
        if (texte.substr(pos).starts_with("begin ")) return decoder_gmime(texte.substr(fin + 1), GMIME_CONTENT_ENCODING_UUENCODE);
        pos = fin + 1;
    }
    return std::string(texte);
}

// A leaf part's bytes after transfer decoding.
std::string octets_partie(GMimeObject* o, const Source& source) {
    if (!GMIME_IS_PART(o)) return {};
    GMimeDataWrapper* donnees = g_mime_part_get_content(GMIME_PART(o));
    if (!donnees) return {};
    const GMimeContentEncoding codage = g_mime_data_wrapper_get_encoding(donnees);
    if (auto vue = source.contenu(donnees)) {
        switch (codage) {
            case GMIME_CONTENT_ENCODING_BASE64: return base64_souple(*vue);
            case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE: return decoder_gmime(*vue, codage);
            case GMIME_CONTENT_ENCODING_UUENCODE: return decoder_uu(*vue);
            default: return std::string(*vue);
        }
    }
    GMimeStream* brut = g_mime_data_wrapper_get_stream(donnees);
    Objet<GMimeStream> tampon = tampon_prevu(brut ? g_mime_stream_length(brut) : -1);
    g_mime_data_wrapper_write_to_stream(donnees, tampon.get());
    g_mime_stream_flush(tampon.get());
    return contenu_flux(GMIME_STREAM_MEM(tampon.get()));
}

// The length of octets_partie, decoding only what must be.
std::size_t taille_partie(GMimeObject* o, const Source& source) {
    if (!GMIME_IS_PART(o)) return 0;
    GMimeDataWrapper* donnees = g_mime_part_get_content(GMIME_PART(o));
    if (!donnees) return 0;
    if (auto vue = source.contenu(donnees)) {
        switch (g_mime_data_wrapper_get_encoding(donnees)) {
            case GMIME_CONTENT_ENCODING_BASE64: return taille_base64_souple(*vue);
            case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE:
            case GMIME_CONTENT_ENCODING_UUENCODE: break;
            default: return vue->size();
        }
    }
    return octets_partie(o, source).size();
}

std::string contenu_texte(GMimeObject* o, const Source& source) {
    const char* jeu = g_mime_object_get_content_type_parameter(o, "charset");
    return vers_utf8(octets_partie(o, source), jeu ? jeu : "");
}

// An attached message's source bytes as they stand in the message; nullopt
// when they cannot be found (a transfer-encoded message).
std::optional<std::string_view> source_message(GMimeObject* o, const Source& source, const Frontieres& frontieres) {
    GMimeMessage* m = g_mime_message_part_get_message(GMIME_MESSAGE_PART(o));
    if (!m) return std::nullopt;
    if (const char* codage = g_mime_object_get_header(o, "Content-Transfer-Encoding")) {
        switch (g_mime_content_encoding_from_string(codage)) {
            case GMIME_CONTENT_ENCODING_DEFAULT:
            case GMIME_CONTENT_ENCODING_7BIT:
            case GMIME_CONTENT_ENCODING_8BIT:
            case GMIME_CONTENT_ENCODING_BINARY: break;
            default: return std::nullopt;
        }
    }
    return source.message(o, m, frontieres);
}

// The attached message's source bytes, else GMime's writing of it.
std::string contenu_message(GMimeObject* o, const Source& source, const Frontieres& frontieres) {
    if (auto vue = source_message(o, source, frontieres)) return std::string(*vue);
    GMimeMessage* m = g_mime_message_part_get_message(GMIME_MESSAGE_PART(o));
    if (!m) return {};
    Objet<GMimeStream> tampon = tampon_prevu(-1);
    g_mime_object_write_to_stream(GMIME_OBJECT(m), nullptr, tampon.get());
    g_mime_stream_flush(tampon.get());
    return contenu_flux(GMIME_STREAM_MEM(tampon.get()));
}

// The "type/subtype" a Content-Type value starts with: up to the first white
// space or ";".
std::string_view jeton_type(std::string_view valeur) {
    while (!valeur.empty() && est_blanc(valeur.front())) valeur.remove_prefix(1);
    std::size_t fin = 0;
    while (fin < valeur.size() && valeur[fin] != ';' && !est_blanc(valeur[fin])) ++fin;
    return valeur.substr(0, fin);
}

// Whether a Content-Type value starts with a valid "type/subtype" (a part
// without one is text/plain).
bool type_valide(std::string_view valeur) {
    std::string_view t = jeton_type(valeur);
    const std::size_t barre = t.find('/');
    if (barre == 0 || barre == std::string_view::npos || barre + 1 == t.size()) return false;
    for (char c : t)
        if (c != '/' && (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F ||
                         std::string_view("()<>@,;:\\\"[]?=").find(c) != std::string_view::npos))
            return false;
    return t.find('/', barre + 1) == std::string_view::npos;
}

void lire_contenu(GMimeObject* o, Partie& p, bool garder, const Source& source, const Frontieres& frontieres) {
    switch (p.nature) {
        case NaturePartie::conteneur: return;
        case NaturePartie::texte: p.contenu = contenu_texte(o, source); break;
        case NaturePartie::message:
            if (!garder)
                if (auto vue = source_message(o, source, frontieres)) {
                    p.taille = vue->size();
                    return;
                }
            p.contenu = contenu_message(o, source, frontieres);
            break;
        case NaturePartie::binaire:
            if (!garder) {
                p.taille = taille_partie(o, source);
                return;
            }
            p.contenu = octets_partie(o, source);
            break;
    }
    p.taille = p.contenu.size();
    if (!garder && p.nature == NaturePartie::message) std::string().swap(p.contenu);
}

std::optional<std::string> valeur_entete(GMimeObject* o, const char* nom) {
    GMimeHeader* e = dernier_entete(o, nom);
    if (!e) return std::nullopt;
    const char* v = g_mime_header_get_raw_value(e);
    return std::string(v ? v : "");
}

// The last Content-Type header's value, counting those set aside because an
// earlier one decides the structure.
std::optional<std::string> dernier_type(GMimeObject* o) {
    GMimeHeaderList* liste = g_mime_object_get_header_list(o);
    for (int i = liste ? g_mime_header_list_get_count(liste) - 1 : -1; i >= 0; --i) {
        GMimeHeader* e = g_mime_header_list_get_header_at(liste, i);
        const char* n = g_mime_header_get_name(e);
        if (n && (g_ascii_strcasecmp(n, "Content-Type") == 0 || g_ascii_strcasecmp(n, kTypeEcarte) == 0)) {
            const char* v = g_mime_header_get_raw_value(e);
            return std::string(v ? v : "");
        }
    }
    return std::nullopt;
}

// A Content-Type value whose parameters follow the type without their ";"
// gets it, so that they are read.
std::string parametres_type(std::string_view valeur) {
    std::string_view t = jeton_type(valeur);
    const std::size_t fin = static_cast<std::size_t>(t.data() + t.size() - valeur.data());
    std::size_t suite = fin;
    while (suite < valeur.size() && est_blanc(valeur[suite])) ++suite;
    if (t.empty() || suite == valeur.size() || valeur[suite] == ';') return std::string(valeur);
    return std::string(valeur.substr(0, fin)) + ";" + std::string(valeur.substr(fin));
}

Partie decrire(GMimeObject* o, bool garder, const Source& source, const Frontieres& frontieres) {
    Partie p;
    if (GMIME_IS_MULTIPART(o)) p.nature = NaturePartie::conteneur;
    else if (GMIME_IS_MESSAGE_PART(o)) p.nature = NaturePartie::message;
    else if (GMIME_IS_TEXT_PART(o)) p.nature = NaturePartie::texte;
    else p.nature = NaturePartie::binaire;

    GMimeContentType* type = g_mime_object_get_content_type(o);
    const char* t = type ? g_mime_content_type_get_media_type(type) : nullptr;
    const char* s = type ? g_mime_content_type_get_media_subtype(type) : nullptr;
    std::string complet = texte_utf8(t) + "/" + texte_utf8(s);
    p.type_effectif = minuscules_ascii(complet);
    const auto type_brut = valeur_entete(o, "Content-Type");
    if (type_brut) p.type_mime = complet;
    if (type_brut && (p.nature == NaturePartie::binaire || p.nature == NaturePartie::texte) && !type_valide(*type_brut)) {
        std::string_view ecrit = jeton_type(*type_brut);
        p.type_mime = utf8_remplacer(ecrit.substr(0, ecrit.find('/'))) + "/";
        p.type_effectif = "text/plain";
        p.nature = NaturePartie::texte;
    }

    std::optional<std::string> nom;
    if (auto disposition = valeur_entete(o, "Content-Disposition")) nom = parametre(*disposition, "filename");
    if ((!nom || nom->empty()) && type_brut) nom = parametre(parametres_type(*dernier_type(o)), "name");
    p.nom_declare = nom && !nom->empty();
    p.nom = p.nom_declare ? std::move(*nom) : std::string(kNomPieceDefaut);
    lire_contenu(o, p, garder, source, frontieres);
    return p;
}

class Marche {
public:
    Marche(MailAnalyse& mail, bool garder, const Source& source) : mail_(mail), garder_(garder), source_(source) {}

    // `frontieres`: the boundaries of the enclosing multiparts, innermost last.
    void lister(GMimeObject* o, Frontieres& frontieres) {
        index_[o] = mail_.parties.size();
        mail_.parties.push_back(decrire(o, garder_, source_, frontieres));
        if (GMIME_IS_MULTIPART(o)) {
            GMimeMultipart* m = GMIME_MULTIPART(o);
            const char* sienne = g_mime_multipart_get_boundary(m);
            if (sienne && *sienne) frontieres.push_back(sienne);
            int n = g_mime_multipart_get_count(m);
            for (int i = 0; i < n; ++i) lister(g_mime_multipart_get_part(m, i), frontieres);
            if (sienne && *sienne) frontieres.pop_back();
        }
    }

    void structure(const std::vector<GMimeObject*>& parties, std::string_view sous_type, bool dans_alternative,
                   std::vector<std::size_t>* html, std::vector<std::size_t>* texte) {
        const std::size_t long_texte = texte ? texte->size() : 0;
        const std::size_t long_html = html ? html->size() : 0;
        for (std::size_t i = 0; i < parties.size(); ++i) {
            GMimeObject* o = parties[i];
            const std::size_t k = index_.at(o);
            const Partie& p = mail_.parties[k];
            const std::string& type = p.type_effectif;
            const char* disposition = g_mime_object_get_disposition(o);
            const bool piece_jointe = disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
            const bool en_ligne = !piece_jointe && (type == "text/plain" || type == "text/html" || media(type)) &&
                                  (i == 0 || (sous_type != "related" && (media(type) || !p.nom_declare)));
            if (GMIME_IS_MULTIPART(o)) {
                GMimeMultipart* m = GMIME_MULTIPART(o);
                std::vector<GMimeObject*> enfants;
                int n = g_mime_multipart_get_count(m);
                for (int j = 0; j < n; ++j) enfants.push_back(g_mime_multipart_get_part(m, j));
                std::string sous = type.substr(type.find('/') + 1);
                structure(enfants, sous, dans_alternative || sous == "alternative", html, texte);
            } else if (en_ligne) {
                if (sous_type == "alternative") {
                    if (type == "text/plain") {
                        if (texte) texte->push_back(k);
                    } else if (type == "text/html") {
                        if (html) html->push_back(k);
                    } else {
                        mail_.pieces.push_back(k);
                    }
                    continue;
                }
                if (dans_alternative) {
                    if (type == "text/plain") html = nullptr;
                    if (type == "text/html") texte = nullptr;
                }
                if (texte) texte->push_back(k);
                if (html) html->push_back(k);
                // A picture between texts is shown and saved as an attachment too.
                if (media(type)) mail_.pieces.push_back(k);
            } else {
                mail_.pieces.push_back(k);
            }
        }
        if (sous_type == "alternative" && texte && html) {
            if (long_texte == texte->size() && long_html != html->size())
                texte->insert(texte->end(), html->begin() + static_cast<std::ptrdiff_t>(long_html), html->end());
            if (long_html == html->size() && long_texte != texte->size())
                html->insert(html->end(), texte->begin() + static_cast<std::ptrdiff_t>(long_texte), texte->end());
        }
    }

private:
    MailAnalyse& mail_;
    bool garder_;
    const Source& source_;
    std::unordered_map<GMimeObject*, std::size_t> index_;
};

std::optional<std::string> valeur_brute(GMimeMessage* m, const char* nom) {
    GMimeHeader* e = dernier_entete(GMIME_OBJECT(m), nom);
    if (!e) return std::nullopt;
    const char* v = g_mime_header_get_raw_value(e);
    return std::string(v ? v : "");
}

std::string rogner_ascii(std::string_view s) {
    std::size_t d = s.find_first_not_of(" \t\r\n");
    if (d == std::string_view::npos) return {};
    std::size_t f = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(d, f - d + 1));
}

EntetesMail lire_entetes(GMimeMessage* m) {
    EntetesMail e;
    if (auto de = valeur_brute(m, "From"))
        if (auto a = premiere_adresse(*de)) e.de = *a;
    if (auto a = valeur_brute(m, "To")) e.a = adresses_texte(*a);
    if (auto cc = valeur_brute(m, "Cc")) e.cc = adresses_texte(*cc);
    if (auto objet = valeur_brute(m, "Subject")) e.objet = decoder_mots_encodes(*objet);
    if (auto d = valeur_brute(m, "Date")) e.date = date_entete_rfc3339(*d).value_or("");
    if (auto id = valeur_brute(m, "Message-ID")) {
        TexteG decode(g_mime_utils_decode_message_id(id->c_str()));
        e.message_id = decode ? texte_utf8(decode.get()) : utf8_remplacer(rogner_ascii(*id));
    }
    if (auto refs = valeur_brute(m, "References")) {
        GMimeReferences* liste = g_mime_references_parse(nullptr, refs->c_str());
        int n = liste ? g_mime_references_length(liste) : 0;
        e.references = n > 0 ? texte_utf8(g_mime_references_get_message_id(liste, n - 1))
                             : utf8_remplacer(rogner_ascii(*refs));
        if (liste) g_mime_references_free(liste);
    }
    return e;
}

}  // namespace

namespace {

Resultat<MailAnalyse> analyser(const MessageGMime& lu, OptionsAnalyse options) {
    GMimeMessage* message = lu.message.get();
    if (!message) return erreur("Mail illisible.");
    MailAnalyse mail;
    mail.entetes = lire_entetes(message);
    if (GMimeObject* racine = g_mime_message_get_mime_part(message)) {
        const Source source(lu.flux.get());
        Marche marche(mail, options.contenus, source);
        Frontieres frontieres;
        marche.lister(racine, frontieres);
        marche.structure({racine}, "mixed", false, &mail.corps_html, &mail.corps_texte);
    }
    return mail;
}

}  // namespace

Resultat<MailAnalyse> analyser_mail(std::string_view octets, OptionsAnalyse options) {
    if (auto repare = reparer_entetes(octets)) return analyser(analyser_message_libere(std::move(*repare)), options);
    return analyser(analyser_message(octets), options);
}

Resultat<MailAnalyse> analyser_mail_libere(std::string octets, OptionsAnalyse options) {
    if (auto repare = reparer_entetes(octets)) {
        std::string().swap(octets);
        return analyser(analyser_message_libere(std::move(*repare)), options);
    }
    return analyser(analyser_message_libere(std::move(octets)), options);
}

std::string texte_principal(const MailAnalyse& mail) {
    if (mail.corps_texte.empty()) return {};
    const Partie& p = mail.parties[mail.corps_texte.front()];
    if (p.type_effectif == "text/plain") return p.contenu;
    if (p.type_effectif == "text/html") return html_en_texte(p.contenu);
    return {};
}

std::optional<std::string> html_principal(const MailAnalyse& mail) {
    if (mail.corps_html.empty()) return std::nullopt;
    const Partie& p = mail.parties[mail.corps_html.front()];
    if (p.type_effectif == "text/html") return p.contenu;
    if (p.type_effectif == "text/plain") return texte_en_html(p.contenu);
    return std::nullopt;
}

const Partie* piece(const MailAnalyse& mail, std::size_t index) {
    if (index >= mail.pieces.size()) return nullptr;
    return &mail.parties[mail.pieces[index]];
}

}  // namespace velquin::mail::mime
