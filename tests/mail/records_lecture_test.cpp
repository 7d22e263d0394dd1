// The record arguments and the account file share one reader: the same texts
// for the same faults, and the first bad or missing field named in field order.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "lib/base/json.hpp"
#include "mail/commandes/comptes.hpp"
#include "mail/compte/compte.hpp"
#include "mail/envoi/envoi.hpp"

namespace velquin::mail {
namespace {

template <class T>
std::string echec(const Resultat<T>& r) {
    // A success becomes "(accepted)", so a record that is wrongly accepted shows up in the failure
    // message instead of matching an empty text.
    return r ? "(accepted)" : r.texte_erreur();
}

TEST(LectureRecords, PremierChampFautifDansLOrdreDesChamps) {
    // Three of the readers take parsed JSON.
    const std::function<std::string(const std::string&)> reglage = [](const std::string& j) {
        return echec(lire_reglage(Json::parse(j)));
    };
    const std::function<std::string(const std::string&)> envoi = [](const std::string& j) {
        return echec(lire_envoi(Json::parse(j)));
    };
    const std::function<std::string(const std::string&)> piece = [](const std::string& j) {
        return echec(lire_piece_jointe(Json::parse(j)));
    };
    const std::function<std::string(const std::string&)> compte = [](const std::string& j) {
        // lire_compte takes the raw text, so only its messages end with a position. In
        // ["e","n","u","h",65536 column 22 is the last digit of 65536, and in ["e"] column 5 is
        // the closing bracket.
        return echec(lire_compte(j));
    };
    struct Cas {
        const char* record;
        // A reference, valid because the four functions above live until the end of the test.
        const std::function<std::string(const std::string&)>& lire;
        const char* json;
        const char* attendu;
    };
    // Field order is the array order. For Reglage that order is email, nom, utilisateur,
    // imap_hote, imap_port, smtp_hote, smtp_port, mot_de_passe. In the third case smtp_port is -1,
    // yet the missing smtp_hote is reported, because it comes first.
    const Cas cas[] = {
        // Two faults: the earlier field wins, whatever the key's alphabetical place.
        {"Reglage", reglage, R"({"nom":"n","email":1,"imap_hote":"h","imap_port":1,"smtp_hote":"s","smtp_port":1,"mot_de_passe":2})",
         "invalid type: integer `1`, expected a string"},
        {"Reglage", reglage, R"({"email":"e","nom":"n","utilisateur":3,"imap_hote":"h","imap_port":1,"smtp_port":1})",
         "invalid type: integer `3`, expected a string"},
        {"Reglage", reglage, R"({"email":"e","nom":"n","imap_hote":"h","imap_port":1,"smtp_port":-1,"mot_de_passe":""})",
         "missing field `smtp_hote`"},
        {"Envoi", envoi, R"({"a":[],"cc":[],"objet":"","texte":1,"pieces":5})",
         "invalid type: integer `1`, expected a string"},
        {"Envoi", envoi, R"({"a":[],"cc":[],"texte":"","pieces":5})", "missing field `objet`"},
        {"Envoi", envoi, R"({"a":[],"cc":[],"objet":"","texte":"","pieces":[],"repond_a":1,"dossier_envoyes":2})",
         "invalid type: integer `1`, expected a string"},
        {"PieceJointe", piece, R"({"type_mime":1,"base64":2})", "missing field `nom`"},
        {"PieceJointe", piece, R"({"nom":"n","base64":2,"type_mime":1})", "invalid type: integer `1`, expected a string"},
        // The same value texts everywhere, ports included.
        {"Reglage", reglage, R"(["e","n",null,"h",65536,"s",1,""])", "invalid value: integer `65536`, expected u16"},
        {"Reglage", reglage, R"(["e","n",null,"h",1.5,"s",1,""])", "invalid type: floating point `1.5`, expected u16"},
        {"Compte", compte, R"(["e","n","u","h",65536,"s",1])",
         "invalid value: integer `65536`, expected u16 at line 1 column 22"},
        {"Compte", compte, R"(["e","n","u","h","1","s",1])", "invalid type: string \"1\", expected u16 at line 1 column 20"},
        // Arrays: too short, too long, the record named.
        {"Reglage", reglage, R"(["e"])", "invalid length 1, expected struct Reglage with 8 elements"},
        {"Reglage", reglage, R"(["e","n",null,"h",1,"s",1,"",0])", "invalid length 9, expected fewer elements in array"},
        {"Envoi", envoi, R"([[],[]])", "invalid length 2, expected struct Envoi with 8 elements"},
        {"PieceJointe", piece, R"(["n","t","",""])", "invalid length 4, expected fewer elements in array"},
        {"Compte", compte, R"(["e"])", "invalid length 1, expected struct Compte with 7 elements at line 1 column 5"},
        {"Reglage", reglage, R"(true)", "invalid type: boolean `true`, expected struct Reglage"},
        {"Envoi", envoi, R"(7)", "invalid type: integer `7`, expected struct Envoi"},
        {"PieceJointe", piece, R"("p")", "invalid type: string \"p\", expected struct PieceJointe"},
    };
    // Each failure names the record and the JSON, since several cases share one reader.
    for (const auto& c : cas) EXPECT_EQ(c.lire(c.json), c.attendu) << c.record << " " << c.json;
}

}  // namespace
}  // namespace velquin::mail
