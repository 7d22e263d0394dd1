#include "mail/envoi/envoi.hpp"

#include <array>
#include <string_view>

#include "lib/pont/lecture_json.hpp"

namespace velquin::mail {

namespace {

std::string longueur_invalide(std::size_t n, std::string_view attendu) {
    return "invalid length " + std::to_string(n) + ", expected " + std::string(attendu);
}

Resultat<std::vector<PieceJointe>> lire_pieces(const Json& v) {
    if (!v.is_array()) return erreur(lecture::type_invalide(v, "a sequence"));
    std::vector<PieceJointe> out;
    out.reserve(v.size());
    for (const auto& e : v) {
        auto p = lire_piece_jointe(e);
        if (!p) return p.erreur();
        out.push_back(std::move(p).valeur());
    }
    return out;
}

Resultat<std::optional<std::string>> texte_optionnel(const Json& v) {
    if (v.is_null()) return std::optional<std::string>{};
    auto t = lecture::texte(v);
    if (!t) return t.erreur();
    return std::optional<std::string>{std::move(t).valeur()};
}

// Reads field `i` of an Envoi from `v`.
Resultat<Rien> lire_champ(Envoi& e, std::size_t i, const Json& v) {
    auto ranger = [](auto r, auto& champ) -> Resultat<Rien> {
        if (!r) return r.erreur();
        champ = std::move(r).valeur();
        return Rien{};
    };
    switch (i) {
        case 0: return ranger(lecture::liste_textes(v), e.a);
        case 1: return ranger(lecture::liste_textes(v), e.cc);
        case 2: return ranger(lecture::texte(v), e.objet);
        case 3: return ranger(lecture::texte(v), e.texte);
        case 4: return ranger(lire_pieces(v), e.pieces);
        case 5: return ranger(texte_optionnel(v), e.repond_a);
        case 6: return ranger(texte_optionnel(v), e.references);
        default: return ranger(texte_optionnel(v), e.dossier_envoyes);
    }
}

constexpr std::array<std::string_view, 8> kChampsEnvoi = {"a",      "cc",       "objet",      "texte",
                                                          "pieces", "repond_a", "references", "dossier_envoyes"};
constexpr std::size_t kRequisEnvoi = 5;

}  // namespace

Resultat<Envoi> lire_envoi(const Json& v) {
    Envoi e;
    if (v.is_array()) {
        for (std::size_t i = 0; i < kChampsEnvoi.size(); ++i) {
            if (i >= v.size()) return erreur(longueur_invalide(i, "struct Envoi with 8 elements"));
            auto r = lire_champ(e, i, v[i]);
            if (!r) return r.erreur();
        }
        if (v.size() > kChampsEnvoi.size()) return erreur(longueur_invalide(v.size(), "fewer elements in array"));
        return e;
    }
    if (!v.is_object()) return erreur(lecture::type_invalide(v, "struct Envoi"));
    // Members are checked in the order the object holds them, then the
    // first missing required field is named.
    std::array<bool, 8> vus{};
    for (auto it = v.begin(); it != v.end(); ++it) {
        for (std::size_t i = 0; i < kChampsEnvoi.size(); ++i) {
            if (it.key() != kChampsEnvoi[i]) continue;
            auto r = lire_champ(e, i, it.value());
            if (!r) return r.erreur();
            vus[i] = true;
        }
    }
    for (std::size_t i = 0; i < kRequisEnvoi; ++i)
        if (!vus[i]) return erreur("missing field `" + std::string(kChampsEnvoi[i]) + "`");
    return e;
}

Resultat<PieceJointe> lire_piece_jointe(const Json& v) {
    PieceJointe p;
    std::array<std::string*, 3> champs = {&p.nom, &p.type_mime, &p.base64};
    constexpr std::array<std::string_view, 3> noms = {"nom", "type_mime", "base64"};
    if (v.is_array()) {
        for (std::size_t i = 0; i < champs.size(); ++i) {
            if (i >= v.size()) return erreur(longueur_invalide(i, "struct PieceJointe with 3 elements"));
            auto t = lecture::texte(v[i]);
            if (!t) return t.erreur();
            *champs[i] = std::move(t).valeur();
        }
        if (v.size() > champs.size()) return erreur(longueur_invalide(v.size(), "fewer elements in array"));
        return p;
    }
    if (!v.is_object()) return erreur(lecture::type_invalide(v, "struct PieceJointe"));
    std::array<bool, 3> vus{};
    for (auto it = v.begin(); it != v.end(); ++it) {
        for (std::size_t i = 0; i < noms.size(); ++i) {
            if (it.key() != noms[i]) continue;
            auto t = lecture::texte(it.value());
            if (!t) return t.erreur();
            *champs[i] = std::move(t).valeur();
            vus[i] = true;
        }
    }
    for (std::size_t i = 0; i < noms.size(); ++i)
        if (!vus[i]) return erreur("missing field `" + std::string(noms[i]) + "`");
    return p;
}

}  // namespace velquin::mail
