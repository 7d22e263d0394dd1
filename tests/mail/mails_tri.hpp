#pragma once
// Fixture mails for the sorting batch, as CRLF message bytes.

#include <string>
#include <utility>
#include <vector>

#include "lib/texte/base64.hpp"

namespace velquin::tests {

struct PieceJointe {
    std::string nom;   // "" for no name parameter
    std::string type;  // Content-Type value without parameters
    std::string contenu;
    bool en_ligne = false;  // Content-Disposition: inline instead of attachment
};

inline std::string base64_lignes(const std::string& octets) {
    std::string b = base64_encoder(std::string_view(octets));
    std::string r;
    r.reserve(b.size() + b.size() / 76 * 2 + 2);
    for (std::size_t i = 0; i < b.size(); i += 76) r += b.substr(i, 76) + "\r\n";
    return r;
}

inline std::string entetes_mail(const std::string& objet, bool avec_date = true) {
    std::string e = "From: Fournisseur <compta@fournisseur.test>\r\nTo: moi@exemple.test\r\n";
    e += "Subject: " + objet + "\r\n";
    if (avec_date) e += "Date: Tue, 3 Mar 2026 09:05:07 +0100\r\n";
    e += "Message-ID: <" + std::to_string(std::hash<std::string>{}(objet)) + "@fournisseur.test>\r\n";
    e += "MIME-Version: 1.0\r\n";
    return e;
}

// A text/plain mail (UTF-8, base64 so that any length goes in one body).
inline std::string mail_texte(const std::string& objet, const std::string& texte, bool avec_date = true) {
    return entetes_mail(objet, avec_date) +
           "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           base64_lignes(texte);
}

// multipart/mixed: a text body then the attachments, each in base64.
inline std::string mail_pieces(const std::string& objet, const std::string& texte,
                               const std::vector<PieceJointe>& pieces) {
    const std::string f = "----=_frontiere_tri";
    std::string m = entetes_mail(objet) + "Content-Type: multipart/mixed; boundary=\"" + f + "\"\r\n\r\n";
    m += "--" + f + "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + texte + "\r\n";
    for (const auto& p : pieces) {
        m += "--" + f + "\r\nContent-Type: " + p.type;
        if (!p.nom.empty()) m += "; name=\"" + p.nom + "\"";
        m += "\r\nContent-Transfer-Encoding: base64\r\n";
        m += std::string("Content-Disposition: ") + (p.en_ligne ? "inline" : "attachment");
        if (!p.nom.empty()) m += "; filename=\"" + p.nom + "\"";
        m += "\r\n\r\n" + base64_lignes(p.contenu);
    }
    m += "--" + f + "--\r\n";
    return m;
}

// multipart/alternative of a text and an HTML body.
inline std::string mail_html(const std::string& objet, const std::string& texte, const std::string& html) {
    const std::string f = "----=_alt_tri";
    std::string m = entetes_mail(objet) + "Content-Type: multipart/alternative; boundary=\"" + f + "\"\r\n\r\n";
    m += "--" + f + "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + texte + "\r\n";
    m += "--" + f + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         base64_lignes(html);
    m += "--" + f + "--\r\n";
    return m;
}

// A mail of exactly `taille` bytes (CRLF lines of "x"), taille above 200.
inline std::string mail_de_taille(std::size_t taille) {
    std::string m = entetes_mail("gros " + std::to_string(taille)) + "Content-Type: text/plain\r\n\r\n";
    m.reserve(taille);
    while (taille - m.size() > 1000) {
        m.append(998, 'x');
        m += "\r\n";
    }
    m.append(taille - m.size() - 2, 'x');
    m += "\r\n";
    return m;
}

}  // namespace velquin::tests
