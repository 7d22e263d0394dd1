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

gint64 longueur_source(GMimeDataWrapper* donnees) {
    GMimeStream* source = g_mime_data_wrapper_get_stream(donnees);
    return source ? g_mime_stream_length(source) : -1;
}

std::string contenu_texte(GMimeObject* o, GMimeDataWrapper* donnees) {
    Objet<GMimeStream> tampon = tampon_prevu(longueur_source(donnees));
    const char* jeu = g_mime_object_get_content_type_parameter(o, "charset");
    const char* canon = jeu ? g_mime_charset_canon_name(jeu) : nullptr;
    GMimeFilter* filtre = nullptr;
    if (canon && g_ascii_strcasecmp(canon, "utf-8") != 0 && g_ascii_strcasecmp(canon, "us-ascii") != 0)
        filtre = g_mime_filter_charset_new(canon, "utf-8");
    if (filtre) {
        Objet<GMimeStream> filtre_flux(g_mime_stream_filter_new(tampon.get()));
        g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtre_flux.get()), filtre);
        g_object_unref(filtre);
        g_mime_data_wrapper_write_to_stream(donnees, filtre_flux.get());
        g_mime_stream_flush(filtre_flux.get());
    } else {
        g_mime_data_wrapper_write_to_stream(donnees, tampon.get());
    }
    std::string r = contenu_flux(GMIME_STREAM_MEM(tampon.get()));
    if (!utf8_valide(r)) r = utf8_remplacer(r);
    return r;
}

// Writes the content of a binary part or an attached message into `sortie`.
void ecrire_contenu(GMimeObject* o, Genre genre, GMimeStream* sortie) {
    if (genre == Genre::message) {
        if (GMimeMessage* m = g_mime_message_part_get_message(GMIME_MESSAGE_PART(o)))
            g_mime_object_write_to_stream(GMIME_OBJECT(m), nullptr, sortie);
    } else if (GMIME_IS_PART(o)) {
        if (GMimeDataWrapper* donnees = g_mime_part_get_content(GMIME_PART(o)))
            g_mime_data_wrapper_write_to_stream(donnees, sortie);
    }
    g_mime_stream_flush(sortie);
}

// The content (when asked for, or for a text part) and its length.
void lire_contenu(GMimeObject* o, Partie& p, bool garder) {
    if (p.genre == Genre::conteneur) return;
    if (p.genre == Genre::texte) {
        if (!GMIME_IS_PART(o)) return;
        if (GMimeDataWrapper* donnees = g_mime_part_get_content(GMIME_PART(o))) p.contenu = contenu_texte(o, donnees);
        p.taille = p.contenu.size();
        return;
    }
    if (!garder) {
        Objet<GMimeStream> compteur(g_mime_stream_null_new());
        ecrire_contenu(o, p.genre, compteur.get());
        p.taille = static_cast<std::size_t>(GMIME_STREAM_NULL(compteur.get())->written);
        return;
    }
    gint64 prevu = -1;
    if (p.genre == Genre::binaire && GMIME_IS_PART(o))
        if (GMimeDataWrapper* donnees = g_mime_part_get_content(GMIME_PART(o))) prevu = longueur_source(donnees);
    Objet<GMimeStream> tampon = tampon_prevu(prevu);
    ecrire_contenu(o, p.genre, tampon.get());
    p.contenu = contenu_flux(GMIME_STREAM_MEM(tampon.get()));
    p.taille = p.contenu.size();
}

Partie decrire(GMimeObject* o, bool garder) {
    Partie p;
    if (GMIME_IS_MULTIPART(o)) p.genre = Genre::conteneur;
    else if (GMIME_IS_MESSAGE_PART(o)) p.genre = Genre::message;
    else if (GMIME_IS_TEXT_PART(o)) p.genre = Genre::texte;
    else p.genre = Genre::binaire;

    GMimeContentType* type = g_mime_object_get_content_type(o);
    const char* t = type ? g_mime_content_type_get_media_type(type) : nullptr;
    const char* s = type ? g_mime_content_type_get_media_subtype(type) : nullptr;
    std::string complet = texte_utf8(t) + "/" + texte_utf8(s);
    p.type_effectif = minuscules_ascii(complet);
    GMimeHeaderList* entetes = g_mime_object_get_header_list(o);
    if (entetes && g_mime_header_list_contains(entetes, "Content-Type")) p.type_mime = complet;

    const char* nom = g_mime_object_get_content_disposition_parameter(o, "filename");
    if (!nom || !*nom) nom = g_mime_object_get_content_type_parameter(o, "name");
    p.nom_declare = nom && *nom;
    p.nom = p.nom_declare ? texte_utf8(nom) : std::string(NOM_PIECE_DEFAUT);
    lire_contenu(o, p, garder);
    return p;
}

class Marche {
public:
    Marche(MailAnalyse& mail, bool garder) : mail_(mail), garder_(garder) {}

    void lister(GMimeObject* o) {
        index_[o] = mail_.parties.size();
        mail_.parties.push_back(decrire(o, garder_));
        if (GMIME_IS_MULTIPART(o)) {
            GMimeMultipart* m = GMIME_MULTIPART(o);
            int n = g_mime_multipart_get_count(m);
            for (int i = 0; i < n; ++i) lister(g_mime_multipart_get_part(m, i));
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
                if ((!texte || !html) && media(type)) mail_.pieces.push_back(k);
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
    if (GMimeHeader* s = dernier_entete(GMIME_OBJECT(m), "Subject")) e.objet = texte_utf8(g_mime_header_get_value(s));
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

Resultat<MailAnalyse> analyser(GMimeMessage* message, OptionsAnalyse options) {
    if (!message) return erreur("Mail illisible.");
    MailAnalyse mail;
    mail.entetes = lire_entetes(message);
    if (GMimeObject* racine = g_mime_message_get_mime_part(message)) {
        Marche marche(mail, options.contenus);
        marche.lister(racine);
        marche.structure({racine}, "mixed", false, &mail.corps_html, &mail.corps_texte);
    }
    return mail;
}

}  // namespace

Resultat<MailAnalyse> analyser_mail(std::string_view octets, OptionsAnalyse options) {
    return analyser(analyser_message(octets).get(), options);
}

Resultat<MailAnalyse> analyser_mail_libere(std::string octets, OptionsAnalyse options) {
    return analyser(analyser_message_libere(std::move(octets)).get(), options);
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
