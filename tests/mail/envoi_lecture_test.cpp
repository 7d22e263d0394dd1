// Reading the `envoi` argument: object or array, with the JSON reader's texts.

#include <gtest/gtest.h>

#include "lib/base/json.hpp"
#include "mail/envoi/envoi.hpp"

namespace velquin::mail {
namespace {

// In object form, an unknown key such as "inconnu" is ignored. Pieces may be objects or
// three-element arrays, and a missing references field reads as empty.
TEST(LectureEnvoi, ReadsObjectsAndArrays) {
    auto o = lire_envoi(Json::parse(R"({"a":["x@y.z"],"cc":[],"objet":"O","texte":"T","inconnu":1,
        "pieces":[{"nom":"n","type_mime":"t/p","base64":"YQ=="},["n2","t2","Yg=="]],
        "repond_a":null,"dossier_envoyes":"Sent"})"));
    ASSERT_TRUE(o) << o.texte_erreur();
    EXPECT_EQ(o->a, std::vector<std::string>{"x@y.z"});
    EXPECT_EQ(o->objet, "O");
    ASSERT_EQ(o->pieces.size(), 2u);
    EXPECT_EQ(o->pieces[1].nom, "n2");
    EXPECT_EQ(o->pieces[1].base64, "Yg==");
    EXPECT_FALSE(o->repond_a);
    EXPECT_FALSE(o->references);
    EXPECT_EQ(o->dossier_envoyes, "Sent");

    // In array form the fields go by position: index 1 is cc, index 5 is repond_a and the last is
    // dossier_envoyes.
    auto t = lire_envoi(Json::parse(R"([[],["c@d.e"],"","",[],"<id>",null,null])"));
    ASSERT_TRUE(t) << t.texte_erreur();
    EXPECT_EQ(t->cc, std::vector<std::string>{"c@d.e"});
    EXPECT_EQ(t->repond_a, "<id>");
    EXPECT_FALSE(t->dossier_envoyes);
}

// Each bad input must give exactly this error text. The optional fields may be null or absent, but
// if present they must be strings.
TEST(LectureEnvoi, NamesWhatIsWrong) {
    struct Cas {
        const char* json;
        const char* attendu;
    } cas[] = {
        {R"("texte")", "invalid type: string \"texte\", expected struct Envoi"},
        {R"(null)", "invalid type: null, expected struct Envoi"},
        {R"({})", "missing field `a`"},
        {R"({"a":[],"cc":[],"texte":"","pieces":[]})", "missing field `objet`"},
        {R"({"a":[],"cc":[],"objet":"","texte":""})", "missing field `pieces`"},
        // Fields are read in field order: the first bad or missing one is named.
        {R"({"a":[],"cc":5})", "invalid type: integer `5`, expected a sequence"},
        {R"({"a":[1],"cc":[],"objet":"","texte":"","pieces":[]})", "invalid type: integer `1`, expected a string"},
        {R"({"a":[],"cc":[],"objet":"","texte":"","pieces":[],"repond_a":3})",
         "invalid type: integer `3`, expected a string"},
        {R"({"a":[],"cc":[],"objet":"","texte":"","pieces":["x"]})",
         "invalid type: string \"x\", expected struct PieceJointe"},
        {R"({"a":[],"cc":[],"objet":"","texte":"","pieces":[{"nom":"n","base64":""}]})",
         "missing field `type_mime`"},
        {R"({"a":[],"cc":[],"objet":"","texte":"","pieces":[["n","t"]]})",
         "invalid length 2, expected struct PieceJointe with 3 elements"},
        {R"({"a":[],"cc":[],"objet":"","texte":"","pieces":[["n","t","",""]]})",
         "invalid length 4, expected fewer elements in array"},
        {R"({"a":[],"cc":[],"objet":"","texte":"","pieces":[["n",null,""]]})",
         "invalid type: null, expected a string"},
        {R"([[],[],"","",[]])", "invalid length 5, expected struct Envoi with 8 elements"},
        {R"([[],[],"","",[],null,null,null,null])", "invalid length 9, expected fewer elements in array"},
        {R"([[],[],"",1,[],null,null,null])", "invalid type: integer `1`, expected a string"},
    };
    // Json::parse must accept each input; only lire_envoi is expected to fail.
    for (const auto& c : cas) {
        auto r = lire_envoi(Json::parse(c.json));
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.texte_erreur(), c.attendu) << c.json;
    }
}

}  // namespace
}  // namespace velquin::mail
