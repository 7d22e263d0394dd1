// mail_envoyer through the bridge, against real Dovecot and aiosmtpd on loopback.

#include <gtest/gtest.h>

#include <algorithm>

#include "banc_mail.hpp"
#include "lib/texte/base64.hpp"
#include "relecture_mail.hpp"
#include "serveurs.hpp"
#include "support.hpp"

namespace velquin::test::mail {
namespace {

// Key under which Boite saves its mailbox; the failure cases pass it as "entreprise" so that their
// requests reach that mailbox.
constexpr const char* kCle = "atelier";

// A saved mailbox whose IMAP side is the shared Dovecot and whose SMTP side
// is `options` (STARTTLS by default), both with the same login.
struct Boite : BancMail {
    // One login, used for both the Dovecot account and the SMTP server, so the Sent checks read
    // this user's folder.
    Utilisateur u = Dovecot::partage().nouvel_utilisateur("envoi");
    std::unique_ptr<ServeurSmtp> smtp;

    // imap_hote only decides whether a Sent copy is filed; the default points at the loopback
    // Dovecot.
    explicit Boite(OptionsSmtp options = {}, std::string nom = "Marie Durand", std::string imap_hote = "127.0.0.1") {
        // Set before the server is built so that the SMTP server accepts the same login and
        // password as Dovecot.
        options.utilisateurs = {u};
        smtp = std::make_unique<ServeurSmtp>(options);
        // Runs after smtp exists because the SMTP host and port are part of the saved mailbox. The
        // fields are sender address, display name, login, IMAP host and port, and SMTP host and
        // port, with the password passed apart.
        enregistrer(kCle,
                    {"expediteur@exemple.test", std::move(nom), u.nom, std::move(imap_hote), Dovecot::partage().port(),
                     smtp->hote(), smtp->port()},
                    u.mot_de_passe);
    }
    // Wraps the request as {"envoi": ...}. The reply carries succes and the answer text in corps.
    Reponse envoyer(const Json& envoi) { return appeler("mail_envoyer", {{"envoi", envoi}}); }
};

// Every envoi built here has the same Cc, subject and body. A null dossier asks for no Sent copy.
Json envoi(Json a, Json pieces = Json::array(), Json dossier = nullptr) {
    return {{"a", std::move(a)},    {"cc", {"Copie <copie@exemple.test>"}}, {"objet", "Facture n° 12"},
            {"texte", "Bonjour,\nci-joint la facture.\n"}, {"pieces", std::move(pieces)},
            {"dossier_envoyes", std::move(dossier)}};
}

TEST(CommandeMailEnvoyer, SendsAndFilesTheSameBytesFlaggedSeen) {
    Boite b;
    // The attachment goes in as base64 of these raw bytes and must read back byte for byte.
    const std::string pdf = "%PDF-1.4\n\xe2\xe3\xcf\xd3\n%%EOF\n";
    // The blank " " entry is dropped: the envelope below holds only the two real addresses and the
    // Cc.
    auto r = b.envoyer(envoi({"Zoé <a@exemple.test>", " ", "b@exemple.test"},
                             {{{"nom", "facture été.pdf"}, {"type_mime", "application/pdf"},
                               {"base64", base64_encoder(std::string_view(pdf))}}},
                             "Sent"));
    ASSERT_TRUE(r.succes) << r.corps;
    // On success the answer body is the JSON text null.
    EXPECT_EQ(r.corps, "null");

    auto recus = b.smtp->messages();
    ASSERT_EQ(recus.size(), 1u);
    EXPECT_EQ(recus[0].expediteur, "expediteur@exemple.test");
    // Envelope recipients are the To addresses, then the Cc, bare and in request order, with
    // display names removed.
    EXPECT_EQ(recus[0].destinataires,
              (std::vector<std::string>{"a@exemple.test", "b@exemple.test", "copie@exemple.test"}));
    // The server records the login that authenticated, which must be the mailbox's user.
    EXPECT_EQ(recus[0].utilisateur, b.u.nom);
    // Both readers must find the same From, subject and attachment.
    for (const auto& lu : {relire_gmime(recus[0].octets), relire_python(recus[0].octets)}) {
        EXPECT_EQ(lu.from, (std::vector<Adresse>{{"Marie Durand", "expediteur@exemple.test"}}));
        EXPECT_EQ(lu.sujet, "Facture n° 12");
        ASSERT_EQ(lu.parties.size(), 2u);
        EXPECT_EQ(lu.parties[1].nom, "facture été.pdf");
        EXPECT_EQ(lu.parties[1].octets, pdf);
    }

    auto envoyes = Dovecot::partage().lire(b.u, "Sent");
    ASSERT_EQ(envoyes.size(), 1u);
    // The filed copy is the exact bytes that SMTP received, not a rebuilt message.
    EXPECT_EQ(envoyes[0].octets, recus[0].octets);
    // The flag list must contain \Seen; other flags may be present.
    EXPECT_NE(std::find(envoyes[0].drapeaux.begin(), envoyes[0].drapeaux.end(), "\\Seen"), envoyes[0].drapeaux.end());
}

TEST(CommandeMailEnvoyer, TheCopyIsSkippedOrIgnored) {
    // No folder, an empty one, a missing one: the mail goes, the answer is null.
    Boite b;
    // Null, empty and missing folders all still send the mail: three sends give three messages and
    // no copy.
    for (Json dossier : {Json(nullptr), Json(""), Json("Absent")}) {
        auto r = b.envoyer(envoi({"a@exemple.test"}, Json::array(), dossier));
        EXPECT_TRUE(r.succes) << r.corps;
        EXPECT_EQ(r.corps, "null");
    }
    EXPECT_EQ(b.smtp->messages().size(), 3u);
    EXPECT_TRUE(Dovecot::partage().lire(b.u, "Sent").empty());

    // A host named like Gmail's: no session is even tried (the name would not resolve).
    Boite g({}, "Marie Durand", "imap.gmail.invalid");
    auto r = g.envoyer(envoi({"a@exemple.test"}, Json::array(), "Sent"));
    EXPECT_TRUE(r.succes) << r.corps;
    EXPECT_EQ(g.smtp->messages().size(), 1u);
}

TEST(CommandeMailEnvoyer, AnswersTheFailuresAndSendsNothing) {
    // The server refuses this one recipient, which gives the case with a 550 answer.
    Boite b({.refuser = {"non@exemple.test"}});
    struct Cas {
        const char* nom;
        Json charge;
        std::string attendu;
        bool prefixe = false;
    } cas[] = {
        {"base64 sans remplissage",
         {{"entreprise", kCle}, {"envoi", envoi({"a@exemple.test"}, {{"x.bin", "", "YWI"}})}},
         base64_decoder("YWI").texte_erreur()},
        {"adresse invalide", {{"entreprise", kCle}, {"envoi", envoi({" pas une adresse"})}},
         "Adresse invalide :  pas une adresse"},
        {"aucun destinataire",
         {{"entreprise", kCle},
          {"envoi", {{"a", {" "}}, {"cc", Json::array()}, {"objet", ""}, {"texte", ""}, {"pieces", Json::array()}}}},
         "missing destination address, invalid envelope"},
        {"destinataire refusé", {{"entreprise", kCle}, {"envoi", envoi({"non@exemple.test"})}},
         "Envoi refusé par le serveur : permanent error (550)", true},
        {"boîte inconnue", {{"entreprise", "autre"}, {"envoi", envoi({"a@exemple.test"})}},
         "Aucune boîte mail branchée."},
        {"envoi incomplet",
         {{"entreprise", kCle}, {"envoi", {{"a", Json::array()}, {"cc", Json::array()}, {"objet", ""}, {"texte", ""}}}},
         "invalid args `envoi` for command `mail_envoyer`: missing field `pieces`"},
        {"pièce mal formée",
         {{"entreprise", kCle}, {"envoi", envoi({"a@exemple.test"}, {"x"})}},
         "invalid args `envoi` for command `mail_envoyer`: invalid type: string \"x\", expected struct PieceJointe"},
        {"envoi absent", {{"entreprise", kCle}},
         "invalid args `envoi` for command `mail_envoyer`: command mail_envoyer missing required key envoi"},
    };
    // Requests go straight through the bridge, so some cases leave out "envoi" or name another
    // mailbox.
    for (const auto& c : cas) {
        auto r = b.pont.appeler("mail_envoyer", c.charge);
        EXPECT_FALSE(r.succes) << c.nom;
        // Where the server's own text follows, only the start of the answer is compared.
        if (c.prefixe) EXPECT_EQ(r.corps.rfind(c.attendu, 0), 0u) << c.nom << ": " << r.corps;
        else EXPECT_EQ(r.corps, c.attendu) << c.nom;
    }
    // No case reaches delivery, not even the refused recipient.
    EXPECT_TRUE(b.smtp->messages().empty());
}

TEST(CommandeMailEnvoyer, ARefusingServerIsNamed) {
    // With AUTH turned off the login cannot happen, and the failure is reported as a server
    // refusal.
    Boite b({.auth = false});
    auto r = b.envoyer(envoi({"a@exemple.test"}));
    ASSERT_FALSE(r.succes);
    EXPECT_EQ(r.corps.rfind("Envoi refusé par le serveur : ", 0), 0u) << r.corps;
    EXPECT_TRUE(b.smtp->messages().empty());
}

}  // namespace
}  // namespace velquin::test::mail
