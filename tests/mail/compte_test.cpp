// Mailbox keys, account files and the settings reader, without servers.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "lib/pont/commande.hpp"
#include "mail/commandes/comptes.hpp"
#include "mail/compte/compte.hpp"
#include "mail/compte/fichier.hpp"
#include "mail/compte/ordre.hpp"
#include "support.hpp"

namespace velquin::mail {
namespace {

using test::DossierTemporaire;

// The expected rule reads the text between the first '~' and the next '~' or the end. It takes
// digits with at most one leading '+', any number of leading zeros, and a value up to 4294967295.
// Anything else gives 1: no tilde, empty text, '-', a space, a stray letter, a second '+', or
// overflow. An explicit 0 stays 0, and "acme~5~9" reads only "5".
TEST(OrdreCompte, Table) {
    struct Cas {
        const char* cle;
        std::uint32_t ordre;
    };
    for (auto [cle, ordre] : std::initializer_list<Cas>{
             {"acme", 1}, {"acme~", 1}, {"acme~0", 0}, {"acme~2", 2}, {"acme~007", 7}, {"acme~+3", 3},
             {"acme~++3", 1}, {"acme~+", 1}, {"acme~-3", 1}, {"acme~3a", 1}, {"acme~a", 1}, {"acme~ 3", 1},
             {"acme~4294967295", 4294967295u}, {"acme~4294967296", 1}, {"acme~99999999999999999999", 1},
             {"acme~000000000000000000012", 12}, {"acme~5~9", 5}, {"acme~~9", 1}, {"~8", 8}, {"", 1}}) {
        EXPECT_EQ(ordre_compte(cle), ordre) << cle;
    }
}

// The name holds a quote and a backslash so that the writer's escaping is exercised. The seven
// positional fields map to the JSON members in the order shown below.
const Compte kCompte{"moi@exemple.fr", "Équipe \"A\"\\B", "moi", "imap.exemple.fr", 993, "smtp.exemple.fr", 465};

// The writer's output is compared byte for byte. It uses a two-space indent and ": " separators,
// and it ends at "}" with no final newline.
TEST(FichierCompte, OctetsExacts) {
    EXPECT_EQ(ecrire_compte(kCompte),
              "{\n"
              "  \"email\": \"moi@exemple.fr\",\n"
              "  \"nom\": \"Équipe \\\"A\\\"\\\\B\",\n"
              "  \"utilisateur\": \"moi\",\n"
              "  \"imap_hote\": \"imap.exemple.fr\",\n"
              "  \"imap_port\": 993,\n"
              "  \"smtp_hote\": \"smtp.exemple.fr\",\n"
              "  \"smtp_port\": 465\n"
              "}");
    Compte controle = kCompte;
    controle.nom = std::string("a\tb\x01\x7f", 5);
    EXPECT_NE(ecrire_compte(controle).find("\"a\\tb\\u0001\x7f\""), std::string::npos);
    EXPECT_EQ(*lire_compte(ecrire_compte(controle)), controle);
}

TEST(FichierCompte, LecteurAccepteObjetOuListe) {
    EXPECT_EQ(*lire_compte(ecrire_compte(kCompte)), kCompte);
    // The same seven values in field order also parse, as a bare array with white space around it.
    EXPECT_EQ(*lire_compte(" [\"moi@exemple.fr\",\"Équipe \\\"A\\\"\\\\B\",\"moi\",\"imap.exemple.fr\",993,"
                           "\"smtp.exemple.fr\",465] \n"),
              kCompte);
    // Other members are ignored, order does not matter, escapes are read.
    auto c = lire_compte(R"({"smtp_port":25,"autre":[1,{"x":null}],"email":"\u00e9\ud83d\ude00","nom":"",)"
                         R"("utilisateur":"u","imap_hote":"h","imap_port":0,"smtp_hote":"s"})");
    ASSERT_TRUE(c) << c.texte_erreur();
    EXPECT_EQ(c->email, "é\xF0\x9F\x98\x80");
    EXPECT_EQ(c->smtp_port, 25);
}

TEST(FichierCompte, LecteurRefuseAvecSaPosition) {
    const std::string complet = ecrire_compte(kCompte);
    struct Cas {
        std::string texte;
        std::string erreur;
    };
    std::string sans_nom = R"({"email":"e","utilisateur":"u","imap_hote":"h","imap_port":1,"smtp_hote":"s","smtp_port":2})";
    for (const auto& [texte, attendu] : std::vector<Cas>{
             {sans_nom, "missing field `nom` at line 1 column 91"},
             {R"({"email":"e","email":"f"})", "duplicate field `email` at line 1 column 20"},
             {R"({"email":5})", "invalid type: integer `5`, expected a string at line 1 column 10"},
             {R"({"imap_port":70000})", "invalid value: integer `70000`, expected u16 at line 1 column 18"},
             {R"({"imap_port":-1})", "invalid value: integer `-1`, expected u16 at line 1 column 15"},
             {R"({"imap_port":"993"})", "invalid type: string \"993\", expected u16 at line 1 column 18"},
             {"\"texte\"", "invalid type: string \"texte\", expected struct Compte at line 1 column 7"},
             {"null", "invalid type: null, expected struct Compte at line 1 column 4"},
             {R"(["a","b","c"])", "invalid length 3, expected struct Compte with 7 elements at line 1 column 13"},
             {"[]", "invalid length 0, expected struct Compte with 7 elements at line 1 column 2"},
             {R"(["a","b","c","d",1,"f",2,3])", "trailing characters at line 1 column 25"},
             {"", "EOF while parsing a value at line 1 column 0"},
             {"{\n  \"email\": \"e\",\n", "EOF while parsing an object at line 3 column 0"},
             {complet + "x", "trailing characters at line 9 column 2"},
             {complet + "\n{}", "trailing characters at line 10 column 1"},
             {"{\"email\" \"e\"}", "expected `:` at line 1 column 10"},
             {"{\"email\":\"e\" \"nom\"}", "expected `,` or `}` at line 1 column 14"},
             {"{\"email\":\"e\",}", "trailing comma at line 1 column 14"},
             {"{email:1}", "key must be a string at line 1 column 2"},
             {"{\"email\":\"a\nb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
             {"{\"email\":\"\\x\"}", "invalid escape at line 1 column 12"},
             {"{\"email\":tru}", "expected ident at line 1 column 13"},
             {"{\"x\":01}", "expected `,` or `}` at line 1 column 7"},
             {std::string(200, '[') , "recursion limit exceeded at line 1 column 128"},
         }) {
        // ASSERT_FALSE ends the loop at the first text that is wrongly accepted, so later cases
        // are not reported after it.
        auto r = lire_compte(texte);
        ASSERT_FALSE(r) << texte;
        EXPECT_EQ(r.texte_erreur(), attendu) << texte;
    }
}

TEST(FichierCompte, CheminValideLaCleEtCreeLeDossier) {
    DossierTemporaire d;
    // The data folder is three levels below the temporary folder and does not exist yet.
    test::ApplicationTest app(d / "a" / "b" / "fr.pelmora.app");
    // Keys are refused when empty, when they hold '.', '/' or '\\', or when they are "." or "..".
    // The next check shows that a refused key creates no folder.
    for (const char* cle : {"", ".", "a.b", "a/b", "a\\b", ".."})
        EXPECT_EQ(chemin_compte(app, cle).texte_erreur(), "Entreprise invalide") << cle;
    EXPECT_FALSE(std::filesystem::exists(d / "a"));
    // '~', ':' and a space are allowed. The key maps to "mail-<key>.json", and the whole folder
    // chain is created.
    auto p = chemin_compte(app, "acme~2:x y");
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, d / "a" / "b" / "fr.pelmora.app" / "mail-acme~2:x y.json");
    EXPECT_TRUE(std::filesystem::is_directory(d / "a" / "b" / "fr.pelmora.app"));

    EXPECT_EQ(chemin_compte(test::ApplicationTest(), "acme").texte_erreur(), "unknown path");
    test::ecrire_tout(d / "fichier", "");
    // The parent path is a regular file, so creating the folder fails. Error 20 is "not a
    // directory" on Linux.
    auto sous_fichier = chemin_compte(test::ApplicationTest(d / "fichier" / "x"), "acme");
    ASSERT_FALSE(sous_fichier);
    EXPECT_NE(sous_fichier.texte_erreur().find("(os error 20)"), std::string::npos) << sous_fichier.texte_erreur();
}

TEST(FichierCompte, EnregistrementRemplaceEntierementSansResteTemporaire) {
    DossierTemporaire d;
    auto chemin = d / "mail-acme.json";
    // The old content is 5000 bytes, longer than the new file, so any leftover tail would show in
    // the comparison. The count of exactly one entry proves no temporary file stays.
    test::ecrire_tout(chemin, std::string(5000, 'x'));
    ASSERT_TRUE(enregistrer_compte(chemin, kCompte));
    EXPECT_EQ(test::lire_tout(chemin), ecrire_compte(kCompte));
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(d.chemin())) ++n;
    EXPECT_EQ(n, 1u);

    // An unwritable folder: the system's text, the old file untouched.
    if (::geteuid() != 0) {
        ::chmod(d.chemin().c_str(), 0500);
        // This only runs when not root, since root ignores the mode. A 0500 folder can be listed
        // but not written, so the save must fail. The folder is then set back to 0700 before the
        // old content is checked.
        EXPECT_FALSE(enregistrer_compte(chemin, Compte{}));
        ::chmod(d.chemin().c_str(), 0700);
        EXPECT_EQ(test::lire_tout(chemin), ecrire_compte(kCompte));
    }
    // A folder in the way of the file: refused, nothing left behind.
    std::filesystem::create_directory(d / "mail-dossier.json");
    // The target is a folder that holds a file, so it cannot be replaced. The count of 2 is that
    // folder plus the first account file, with no temporary file left.
    test::ecrire_tout(d / "mail-dossier.json" / "f", "");
    auto r = enregistrer_compte(d / "mail-dossier.json", kCompte);
    ASSERT_FALSE(r);
    EXPECT_NE(r.texte_erreur().find("(os error "), std::string::npos);
    n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(d.chemin())) ++n;
    EXPECT_EQ(n, 2u);
}

std::vector<std::string> noms_dans(const std::filesystem::path& dossier) {
    std::vector<std::string> noms;
    // Names are sorted so that comparisons do not depend on directory order.
    for (const auto& e : std::filesystem::directory_iterator(dossier)) noms.push_back(e.path().filename().string());
    std::sort(noms.begin(), noms.end());
    return noms;
}

mode_t droits(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    // The mask keeps the permission, setuid, setgid and sticky bits.
    return st.st_mode & 07777;
}

TEST(FichierCompte, FichierPriveDansUnDossierPriveSansResteDEcritureTuee) {
    DossierTemporaire d;
    auto dossier = d / "donnees";
    std::filesystem::create_directory(dossier);
    ::chmod(dossier.c_str(), 0755);
    // The sweep expects to remove names made of '.', an account file name, '.', an id of hex
    // groups and dashes in either letter case, and ".tmp". Such names go for any account file,
    // including autre~2. A middle that is not an id, or an unrelated .tmp, is kept.
    const std::string kReste = ".mail-acme.json.0b5e4c1e-8a1f-4d2b-9c3e-5f6a7b8c9d0e.tmp";
    for (const std::string& nom : {kReste, std::string(".mail-autre~2.json.0B5E4C1E-8A1F-4D2B-9C3E-5F6A7B8C9D0E.tmp"),
                                   std::string(".mail-acme.json.pas-un-id.tmp"), std::string("notes.tmp")})
        test::ecrire_tout(dossier / nom, "");
    test::ecrire_tout(dossier / "mail-ancien.json", ecrire_compte(kCompte));
    ::chmod((dossier / "mail-ancien.json").c_str(), 0644);

    ASSERT_TRUE(enregistrer_compte(dossier / "mail-acme.json", kCompte));
    // The folder started at 0755 and the file is new. After the save the file must be 0600 and the
    // folder 0700.
    EXPECT_EQ(droits(dossier / "mail-acme.json"), 0600u);
    EXPECT_EQ(droits(dossier), 0700u);
    EXPECT_EQ(noms_dans(dossier), (std::vector<std::string>{".mail-acme.json.pas-un-id.tmp", "mail-acme.json",
                                                            "mail-ancien.json", "notes.tmp"}))
        << "only our temporary files are removed";

    // Writes killed at any point: the file is always whole, and the next
    // write removes what they left.
    int restes = 0;
    // There are 30 rounds. Each child saves in an endless loop and is killed after 2 ms plus 0.5
    // ms per round, from 2.0 ms up to 16.5 ms, so kills land at varying points. The file must
    // always hold the whole content.
    for (int fois = 0; fois < 30; ++fois) {
        pid_t enfant = ::fork();
        ASSERT_GE(enfant, 0);
        if (enfant == 0) {
            // The child never leaves this loop, so it never returns into gtest; SIGKILL ends it.
            for (;;) (void)enregistrer_compte(dossier / "mail-acme.json", kCompte);
        }
        ::usleep(2000 + 500 * fois);
        ::kill(enfant, SIGKILL);
        ::waitpid(enfant, nullptr, 0);
        EXPECT_EQ(test::lire_tout(dossier / "mail-acme.json"), ecrire_compte(kCompte));
        // The count of entries beyond the four expected names is the temporary files left by
        // killed writes. It is only recorded, because it depends on timing.
        restes += static_cast<int>(noms_dans(dossier).size()) - 4;
    }
    // One clean save must sweep every leftover and bring the folder back to its four names.
    ASSERT_TRUE(enregistrer_compte(dossier / "mail-acme.json", kCompte));
    EXPECT_EQ(noms_dans(dossier).size(), 4u);
    RecordProperty("temporaires_laisses", restes);
}

TEST(ListeComptes, FiltreLeSlugLitTrieEtSauteLesFichiersInvalides) {
    DossierTemporaire d;
    auto ecrire = [&](const std::string& nom, const std::string& contenu) { test::ecrire_tout(d / nom, contenu); };
    auto compte = [](const std::string& email) {
        Compte c = kCompte;
        c.email = email;
        return c;
    };
    ecrire("mail-acme~3.json", ecrire_compte(compte("trois")));
    ecrire("mail-acme.json", ecrire_compte(compte("base")));
    ecrire("mail-acme~1.json", ecrire_compte(compte("un")));
    ecrire("mail-acme~.json", ecrire_compte(compte("tilde")));
    ecrire("mail-acme~2.json", ecrire_compte(compte("deux")));
    // "acmeplus" and "acm" are other slugs, so they must not match "acme" as a prefix.
    ecrire("mail-acmeplus.json", ecrire_compte(compte("autre slug")));
    ecrire("mail-acm.json", ecrire_compte(compte("autre slug")));
    // A truncated object, missing members, a wrong suffix, a missing "mail-" prefix, bytes that
    // are not UTF-8, and a folder all have to be skipped silently.
    ecrire("mail-acme~4.json", "{\"email\":");
    ecrire("mail-acme~5.json", R"({"email":"e"})");
    ecrire("mail-acme~6.json.bak", ecrire_compte(compte("pas un compte")));
    ecrire("acme~7.json", ecrire_compte(compte("pas un compte")));
    ecrire("mail-acme~8.json", "\xff\xfe");
    std::filesystem::create_directory(d / "mail-acme~9.json");

    auto liste = lister_comptes(d.chemin(), "acme");
    std::vector<std::string> lus;
    for (const auto& c : liste) lus.push_back(c.cle);
    std::sort(lus.begin(), lus.end());
    // "acme~" is listed even though its order falls back to 1.
    EXPECT_EQ(lus, (std::vector<std::string>{"acme", "acme~", "acme~1", "acme~2", "acme~3"}));

    // Stable: the keys of order 1 keep their listing order.
    std::vector<std::string> ordre_liste;
    // acme, acme~ and acme~1 all have order 1. A stable sort must keep them in directory listing
    // order, ahead of orders 2 and 3.
    for (const auto& c : liste)
        if (ordre_compte(c.cle) == 1) ordre_liste.push_back(c.cle);
    trier_comptes(liste);
    std::vector<std::string> tries;
    for (const auto& c : liste) tries.push_back(c.cle);
    ASSERT_EQ(tries.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(tries.begin(), tries.begin() + 3), ordre_liste);
    EXPECT_EQ(tries[3], "acme~2");
    EXPECT_EQ(tries[4], "acme~3");

    // A missing folder, or a path that is a file, gives an empty list rather than an error.
    EXPECT_TRUE(lister_comptes(d / "absent", "acme").empty());
    EXPECT_TRUE(lister_comptes(d / "mail-acme.json", "acme").empty());
}

TEST(ListeComptes, TriStableSurDesOrdresEgaux) {
    std::vector<CompteEnregistre> v;
    // The orders are 9, 1, 1, 1, 1, 2 and 2. The four keys of order 1 keep their input order, then
    // "a~2" stays before "a~+2", and "a~9" comes last.
    for (const char* cle : {"a~9", "a~1", "a", "a~x", "a~01", "a~2", "a~+2"}) v.push_back({cle, kCompte});
    trier_comptes(v);
    std::vector<std::string> cles;
    for (const auto& c : v) cles.push_back(c.cle);
    EXPECT_EQ(cles, (std::vector<std::string>{"a~1", "a", "a~x", "a~01", "a~2", "a~+2", "a~9"}));
}

TEST(Reglage, LectureEtErreurs) {
    Json objet = {{"email", " moi@exemple.fr "}, {"nom", "Moi"},         {"imap_hote", "h"}, {"imap_port", 993},
                  {"smtp_hote", "s"},            {"smtp_port", 587},     {"mot_de_passe", "p"}, {"autre", 1}};
    // In object form, "utilisateur" may be absent or null, and unknown members such as "autre" are
    // ignored.
    auto r = lire_reglage(objet);
    ASSERT_TRUE(r) << r.texte_erreur();
    EXPECT_EQ(r->utilisateur, std::nullopt);
    objet["utilisateur"] = nullptr;
    EXPECT_EQ(lire_reglage(objet)->utilisateur, std::nullopt);
    objet["utilisateur"] = "u";
    EXPECT_EQ(lire_reglage(objet)->utilisateur, "u");

    // In array form there are eight values in field order. The user name is third and may be null.
    auto liste = Json::array({"e", "n", nullptr, "h", 993, "s", 465, "p"});
    EXPECT_EQ(lire_reglage(liste)->smtp_port, 465);
    liste[2] = "u";
    EXPECT_EQ(lire_reglage(liste)->utilisateur, "u");

    struct Cas {
        Json valeur;
        std::string erreur;
    };
    Json sans_nom = objet;
    sans_nom.erase("nom");
    Json port = objet;
    // 65536 is one past the largest u16.
    port["smtp_port"] = 65536;
    Json mdp = objet;
    mdp["mot_de_passe"] = 12;
    // Unlike lire_compte, these messages carry no position, since the input is an already parsed
    // Json value.
    for (const auto& [v, attendu] : std::vector<Cas>{
             {sans_nom, "missing field `nom`"},
             {port, "invalid value: integer `65536`, expected u16"},
             {mdp, "invalid type: integer `12`, expected a string"},
             {"x", "invalid type: string \"x\", expected struct Reglage"},
             {Json::array({"e"}), "invalid length 1, expected struct Reglage with 8 elements"},
         }) {
        auto e = lire_reglage(v);
        ASSERT_FALSE(e);
        EXPECT_EQ(e.texte_erreur(), attendu);
    }
}

TEST(Reglage, Nettoyage) {
    // Leading tabs, newlines, spaces and a no-break space are trimmed from the address, name and
    // hosts. An absent user name becomes the trimmed address.
    Reglage r{" \tmoi@exemple.fr\n", " Moi ", std::nullopt, " imap.h ", 993, "\u00a0smtp.h ", 587, ""};
    auto c = compte_depuis_reglage(r);
    EXPECT_EQ(c, (Compte{"moi@exemple.fr", "Moi", "moi@exemple.fr", "imap.h", 993, "smtp.h", 587}));
    // A user name made only of white space, including U+3000, also falls back to the address. A
    // non-empty one is kept exactly as typed, spaces included.
    r.utilisateur = " \t\u3000";
    EXPECT_EQ(compte_depuis_reglage(r).utilisateur, "moi@exemple.fr");
    r.utilisateur = "  moi  ";
    EXPECT_EQ(compte_depuis_reglage(r).utilisateur, "  moi  ");

    // ASCII spaces are removed everywhere, so four groups of four give 16 letters. Other white
    // space is only trimmed at the ends, which is why the inner tab stays. A no-break space is not
    // touched.
    EXPECT_EQ(nettoyer_mot_de_passe("abcd efgh ijkl mnop"), "abcdefghijklmnop");
    EXPECT_EQ(nettoyer_mot_de_passe("\t\n  ab\tcd \r\n"), "ab\tcd");
    EXPECT_EQ(nettoyer_mot_de_passe("a\u00a0b"), "a\u00a0b");
}

}  // namespace
}  // namespace velquin::mail
