// The command bridge: argument pulling, answers and dispatch.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <future>
#include <thread>

#include "app/table_commandes.hpp"
#include "lib/pont/corps_en_pieces.hpp"
#include "lib/pont/entetes.hpp"
#include "lib/pont/file_synchrone.hpp"
#include "lib/pont/pool_extensible.hpp"
#include "support.hpp"

namespace velquin {
namespace {

using test::Pont;

// Runs one operation as the bridge would, with the given payload.
Reponse appliquer(const Operation& op, std::string_view commande, Charge charge) {
    // Each call gets a fresh test application and an empty Etat, so no case sees state left by
    // another. The request carries the payload and no headers.
    test::ApplicationTest app;
    Etat etat;
    Requete requete{std::move(charge), {}};
    // Dereferenced without a check: every operation passed to this helper answers at once.
    return *op(Contexte{app, etat, requete}, commande);
}

// The payload text is parsed into Json before the call, so the cases test argument reading, not
// JSON syntax.
Reponse appliquer_json(const Operation& op, std::string_view commande, const std::string& json) {
    return appliquer(op, commande, Json::parse(json));
}

// payload is the JSON text sent, succes the outcome expected, and attendu the exact body: the
// result as JSON text on success, the error message on failure.
struct CasArgument {
    const char* payload;
    bool succes;
    const char* attendu;
};

// N is deduced from the array so cases can be written inline. SCOPED_TRACE attaches the payload to
// any failing expectation.
template <std::size_t N>
void verifier(const Operation& op, std::string_view commande, const CasArgument (&cas)[N]) {
    for (const auto& c : cas) {
        SCOPED_TRACE(c.payload);
        auto r = appliquer_json(op, commande, c.payload);
        EXPECT_EQ(r.succes, c.succes);
        EXPECT_EQ(r.corps, c.attendu);
    }
}

// Error messages take the form "invalid args `key` for command `name`: ..." and name both the kind
// of value met and the type expected. For example, 4294967296 is one past the u32 maximum, so it
// reports "invalid value". 2.0 is a float even though it is whole, so it reports "invalid type".
// Extra keys and key order do not matter.
TEST(Arguments, TypesEtTextesDuLecteur) {
    // mail_lire-like: two texts then a u32.
    auto op = operation([](std::string e, std::string d, std::uint32_t uid) {
        return Resultat<std::string>(e + "/" + d + "/" + std::to_string(uid));
    }, arg::texte("entreprise"), arg::texte("dossier"), arg::u32("uid"));

    const CasArgument cas[] = {
        {R"({"entreprise":"a","dossier":"b","uid":4294967295})", true, R"("a/b/4294967295")"},
        {R"({"uid":7,"dossier":"b","entreprise":"a","extra":[1,2]})", true, R"("a/b/7")"},
        {R"({"entreprise":"a","dossier":"b","uid":-1})", false,
         "invalid args `uid` for command `mail_lire`: invalid value: integer `-1`, expected u32"},
        {R"({"entreprise":"a","dossier":"b","uid":4294967296})", false,
         "invalid args `uid` for command `mail_lire`: invalid value: integer `4294967296`, expected u32"},
        {R"({"entreprise":"a","dossier":"b","uid":1.5})", false,
         "invalid args `uid` for command `mail_lire`: invalid type: floating point `1.5`, expected u32"},
        {R"({"entreprise":"a","dossier":"b","uid":2.0})", false,
         "invalid args `uid` for command `mail_lire`: invalid type: floating point `2.0`, expected u32"},
        // Floats are written as the reader prints them: shortest digits,
        // plain decimals from 1e-5 to 1e16, an exponent outside.
        {R"({"entreprise":"a","dossier":"b","uid":1e5})", false,
         "invalid args `uid` for command `mail_lire`: invalid type: floating point `100000.0`, expected u32"},
        {R"({"entreprise":"a","dossier":"b","uid":0.0001})", false,
         "invalid args `uid` for command `mail_lire`: invalid type: floating point `0.0001`, expected u32"},
        {R"({"entreprise":"a","dossier":"b","uid":1e20})", false,
         "invalid args `uid` for command `mail_lire`: invalid type: floating point `1e20`, expected u32"},
        {R"({"entreprise":"a","dossier":"b","uid":1.5e-7})", false,
         "invalid args `uid` for command `mail_lire`: invalid type: floating point `1.5e-7`, expected u32"},
        {R"({"entreprise":"a","dossier":"b","uid":-0.0})", false,
         "invalid args `uid` for command `mail_lire`: invalid type: floating point `-0.0`, expected u32"},
        {R"({"entreprise":"a","dossier":"b","uid":123456789012345678.5})", false,
         "invalid args `uid` for command `mail_lire`: invalid type: floating point `1.2345678901234568e17`, expected u32"},
        {R"({"entreprise":"a","dossier":"b","uid":18446744073709551616})", false,
         "invalid args `uid` for command `mail_lire`: invalid type: floating point `1.8446744073709552e19`, expected u32"},
        {R"({"entreprise":"a","dossier":"b","uid":-9223372036854775808})", false,
         "invalid args `uid` for command `mail_lire`: invalid value: integer `-9223372036854775808`, expected u32"},
        {R"({"entreprise":"a","dossier":"b","uid":"q\"\\\t\u0001\u007f"})", false,
         "invalid args `uid` for command `mail_lire`: invalid type: string \"q\\\"\\\\\\t\\u{1}\\u{7f}\", expected u32"},
        {R"({"entreprise":"a","dossier":"b","uid":"12"})", false,
         "invalid args `uid` for command `mail_lire`: invalid type: string \"12\", expected u32"},
        {R"({"entreprise":"a","dossier":"b","uid":true})", false,
         "invalid args `uid` for command `mail_lire`: invalid type: boolean `true`, expected u32"},
        {R"({"entreprise":null,"dossier":"b","uid":1})", false,
         "invalid args `entreprise` for command `mail_lire`: invalid type: null, expected a string"},
        {R"({"entreprise":{"x":1},"dossier":"b","uid":1})", false,
         "invalid args `entreprise` for command `mail_lire`: invalid type: map, expected a string"},
        {R"({"entreprise":["x"],"dossier":"b","uid":1})", false,
         "invalid args `entreprise` for command `mail_lire`: invalid type: sequence, expected a string"},
        {R"({"entreprise":"a","dossier":"b"})", false,
         "invalid args `uid` for command `mail_lire`: command mail_lire missing required key uid"},
        // The first argument in table order fails first.
        {R"({})", false,
         "invalid args `entreprise` for command `mail_lire`: command mail_lire missing required key entreprise"},
        {R"({"dossier":7})", false,
         "invalid args `entreprise` for command `mail_lire`: command mail_lire missing required key entreprise"},
        // A payload that is not an object has no keys.
        {R"([1,2])", false,
         "invalid args `entreprise` for command `mail_lire`: command mail_lire missing required key entreprise"},
        {R"("texte")", false,
         "invalid args `entreprise` for command `mail_lire`: command mail_lire missing required key entreprise"},
        {R"({"entreprise":"a\"b\\c\nd","dossier":"b","uid":"x"})", false,
         "invalid args `uid` for command `mail_lire`: invalid type: string \"x\", expected u32"},
    };
    // The command name in every message is this argument, not anything stored in the operation.
    verifier(op, "mail_lire", cas);
}

// Optional readers take an absent key or null as empty. u64 accepts its full range, and taille
// reports its type as usize. A list of texts checks each element and reports the first one that is
// not a string.
TEST(Arguments, AutresTypes) {
    auto op = operation(
        [](std::optional<std::string> r, std::optional<std::uint32_t> d, std::uint64_t u, std::size_t t, bool b,
           std::vector<std::string> l) {
            // An ordered JSON array keeps the push order, so the body lists the arguments in
            // declaration order.
            JsonOrdonne j = JsonOrdonne::array();
            j.push_back(r ? JsonOrdonne(*r) : JsonOrdonne(nullptr));
            j.push_back(d ? JsonOrdonne(*d) : JsonOrdonne(nullptr));
            j.push_back(u);
            j.push_back(t);
            j.push_back(b);
            j.push_back(l);
            return Resultat<JsonOrdonne>(j);
        },
        arg::texte_optionnel("recherche"), arg::u32_optionnel("depuisUid"), arg::u64("depuis"), arg::taille("index"), arg::booleen("lu"),
        arg::liste_textes("chemins"));

    const CasArgument cas[] = {
        {R"({"depuis":18446744073709551615,"index":0,"lu":false,"chemins":[]})", true,
         R"([null,null,18446744073709551615,0,false,[]])"},
        {R"({"recherche":null,"depuisUid":null,"depuis":1,"index":2,"lu":true,"chemins":["a","é"]})", true,
         R"([null,null,1,2,true,["a","é"]])"},
        {R"({"recherche":"x","depuisUid":5,"depuis":1,"index":2,"lu":true,"chemins":[]})", true,
         R"(["x",5,1,2,true,[]])"},
        {R"({"recherche":3,"depuis":1,"index":2,"lu":true,"chemins":[]})", false,
         "invalid args `recherche` for command `t`: invalid type: integer `3`, expected a string"},
        {R"({"depuisUid":-2,"depuis":1,"index":2,"lu":true,"chemins":[]})", false,
         "invalid args `depuisUid` for command `t`: invalid value: integer `-2`, expected u32"},
        {R"({"depuis":-1,"index":2,"lu":true,"chemins":[]})", false,
         "invalid args `depuis` for command `t`: invalid value: integer `-1`, expected u64"},
        {R"({"depuis":1,"index":-1,"lu":true,"chemins":[]})", false,
         "invalid args `index` for command `t`: invalid value: integer `-1`, expected usize"},
        {R"({"depuis":1,"index":1,"lu":1,"chemins":[]})", false,
         "invalid args `lu` for command `t`: invalid type: integer `1`, expected a boolean"},
        {R"({"depuis":1,"index":1,"lu":true,"chemins":"a"})", false,
         "invalid args `chemins` for command `t`: invalid type: string \"a\", expected a sequence"},
        {R"({"depuis":1,"index":1,"lu":true,"chemins":["a",2]})", false,
         "invalid args `chemins` for command `t`: invalid type: integer `2`, expected a string"},
        {R"({"depuis":1,"index":1,"lu":true,"chemins":null})", false,
         "invalid args `chemins` for command `t`: invalid type: null, expected a sequence"},
    };
    verifier(op, "t", cas);
}

// Texts and values taken out of the payload: each reader gets its own, a
// key read twice its value both times, a refused one still its error.
TEST(Arguments, ValeursPrisesDuPayload) {
    // Key "b" is read twice: once as an optional text and once as a required one. With null, the
    // optional reader yields empty but the required reader fails, so the whole call fails with the
    // required reader's error.
    auto op = operation(
        [](std::string a, std::optional<std::string> deux, std::string encore, std::optional<Json> v) {
            // v is written compactly, so {"k":["z"]} appears, escaped, inside the returned string.
            return Resultat<std::string>(a + "/" + deux.value_or("-") + "/" + encore + "/" + (v ? v->dump() : "-"));
        },
        arg::texte("a"), arg::texte_optionnel("b"), arg::texte("b"), arg::valeur_optionnelle("v"));
    const CasArgument cas[] = {
        {R"({"a":"x","b":"y","v":{"k":["z"]}})", true, R"("x/y/y/{\"k\":[\"z\"]}")"},
        {R"({"a":"x","b":"y"})", true, R"("x/y/y/-")"},
        {R"({"a":"x","b":null})", false, "invalid args `b` for command `t`: invalid type: null, expected a string"},
        {R"({"a":"x","b":5})", false,
         "invalid args `b` for command `t`: invalid type: integer `5`, expected a string"},
        {R"({"a":["x"],"b":"y"})", false,
         "invalid args `a` for command `t`: invalid type: sequence, expected a string"},
        {R"({"b":"y"})", false, "invalid args `a` for command `t`: command t missing required key a"},
    };
    verifier(op, "t", cas);
}

// A bytes payload has no keys, so even an optional text argument is refused, and the wrapped
// function never runs.
TEST(Arguments, CorpsBrutRefuseMemeOptionnel) {
    bool appele = false;
    auto op = operation([&](std::optional<std::string>) { appele = true; return Resultat<Rien>(Rien{}); },
                        arg::texte_optionnel("marque"));
    auto r = appliquer(op, "dossier", Octets{1, 2, 3});
    EXPECT_FALSE(r.succes);
    EXPECT_EQ(r.corps,
              "invalid args `marque` for command `dossier`: command dossier expected a value for key marque but "
              "the IPC call used a bytes payload");
    // The function is not run when reading fails; argument errors are answered before the call.
    EXPECT_FALSE(appele);
}

struct Personne {
    std::string nom;
    std::optional<std::uint32_t> age;
};

// The field table is built once. lire_record names "struct Personne" in type errors and reports
// "missing field `nom`" when a required field is absent.
Resultat<Personne> lire_personne(const Json& v) {
    static const lecture::Champ<Personne> champs[] = {
        lecture::requis("nom", &Personne::nom, &lecture::texte),
        lecture::optionnel("age", &Personne::age, &lecture::u32),
    };
    return lecture::lire_record<Personne>(v, "struct Personne", champs);
}

// A null age counts as absent, giving "a-". Record errors appear after the argument prefix without
// the "missing required key" wording.
TEST(Arguments, Records) {
    auto op = operation([](Personne p) { return Resultat<std::string>(p.nom + (p.age ? "+" : "-")); },
                        arg::record<Personne, &lire_personne>("personne"));
    const CasArgument cas[] = {
        {R"({"personne":{"nom":"a","age":3}})", true, R"("a+")"},
        {R"({"personne":{"nom":"a","age":null}})", true, R"("a-")"},
        {R"({"personne":{"age":3}})", false, "invalid args `personne` for command `t`: missing field `nom`"},
        {R"({"personne":"x"})", false,
         "invalid args `personne` for command `t`: invalid type: string \"x\", expected struct Personne"},
    };
    verifier(op, "t", cas);
}

// Keys come out in insertion order (zeta, alpha, milieu), not sorted, and an empty value is
// written as null.
TEST(Reponses, RecordsDansLOrdreDesChampsEtNullPourLeVide) {
    auto op = operation([] {
        JsonOrdonne j;
        j["zeta"] = "é";
        j["alpha"] = nullptr;
        j["milieu"] = 3;
        return Resultat<JsonOrdonne>(j);
    });
    EXPECT_EQ(appliquer_json(op, "t", "{}").corps, R"({"zeta":"é","alpha":null,"milieu":3})");
    // The invalid byte 0xFF is replaced by U+FFFD (EF BF BD) when the string is written as JSON.
    auto invalide = operation([] { return Resultat<std::string>(std::string("a\xff" "b")); });
    EXPECT_EQ(appliquer_json(invalide, "t", "{}").corps, "\"a\xEF\xBF\xBD" "b\"");
}

// Header names are matched without case: "marque" finds "Marque" and "TAB" finds "tab". A value
// with non-ASCII bytes or a control character other than tab counts as missing, while an empty
// value is present.
TEST(Entetes, EnteteRequise) {
    Entetes e{{"Marque", "plm"}, {"nom", "caf\xC3\xA9.png"}, {"vide", ""}, {"tab", "a\tb"}, {"ctl", "a\x01"}};
    EXPECT_EQ(*entete_requise(e, "marque"), "plm");
    EXPECT_EQ(entete_requise(e, "nom").texte_erreur(), "nom manquant");
    EXPECT_EQ(entete_requise(e, "absent").texte_erreur(), "absent manquant");
    EXPECT_EQ(*entete_requise(e, "vide"), "");
    EXPECT_EQ(*entete_requise(e, "TAB"), "a\tb");
    EXPECT_EQ(entete_requise(e, "ctl").texte_erreur(), "ctl manquant");
    // A request carrying a JSON payload has no raw body, so corps_brut answers "Fichier vide".
    EXPECT_EQ(corps_brut(Requete{Json::object(), {}}).texte_erreur(), "Fichier vide");
}

// Command names match exactly: other case, a trailing space or the empty name all get "Command
// <name> not found".
TEST(Dispatch, NomsInconnusEtCasse) {
    Pont pont;
    for (const char* nom : {"Maintenant", "MAINTENANT", "", "maintenant ", "inconnu_tres_long_nom_de_commande"}) {
        auto r = pont.appeler(nom);
        EXPECT_FALSE(r.succes);
        EXPECT_EQ(r.corps, std::string("Command ") + nom + " not found");
    }
    // The next call is served normally.
    EXPECT_TRUE(pont.appeler("maintenant").succes);
}

// A command with no arguments reads no keys, so null, an array and a bytes payload all succeed.
TEST(Dispatch, SansArgumentsAccepteToutPayload) {
    Pont pont;
    EXPECT_TRUE(pont.appeler("maintenant", Json(nullptr)).succes);
    EXPECT_TRUE(pont.appeler("maintenant", Json::array({1})).succes);
    EXPECT_TRUE(pont.appeler_brut("maintenant", {1, 2}).succes);
}

// Each body is the hash of a thread id, written as JSON digits, so it can be compared against the
// hash of a known thread as text.
TEST(Dispatch, SyncSurLeFilAppelantAsyncSurLeRuntime) {
    // Each row answers the thread its owner ran on.
    auto fil = [] { return Resultat<std::size_t>(std::hash<std::thread::id>{}(std::this_thread::get_id())); };
    // A Mode::fenetre row runs on the thread calling traiter_appel; a Mode::taches row runs on a
    // runtime task thread.
    TableCommandes table({{.nom = "sync", .mode = Mode::fenetre, .operation = operation(fil)},
                          {.nom = "async", .mode = Mode::taches, .operation = operation(fil)}});
    auto etat = std::make_shared<Etat>();
    // The first count bounds task threads and the second blocking threads, as the Runtime tests
    // below show.
    Runtime runtime(4, 2);
    Services services{etat, &runtime, &table};
    const std::string ici = std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));

    std::optional<Reponse> sync;
    traiter_appel(Appel{"sync", Requete{Json::object(), {}}, std::make_shared<test::ApplicationTest>(),
                        [&](Reponse r) { sync = std::move(r); }},
                  services);
    // The sync answer is already set when traiter_appel returns.
    ASSERT_TRUE(sync);
    EXPECT_EQ(sync->corps, ici);

    // The async row returns at once; its owner runs and answers on a task
    // thread, while the caller is still blocked.
    std::promise<void> liberer;
    auto libere = liberer.get_future().share();
    std::promise<std::pair<Reponse, std::thread::id>> async;
    TableCommandes lente({{.nom = "async", .mode = Mode::taches, .operation = operation([libere] {
                              libere.wait();
                              return Resultat<std::size_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
                          })}});
    Services services_lents{etat, &runtime, &lente};
    traiter_appel(Appel{"async", Requete{Json::object(), {}}, std::make_shared<test::ApplicationTest>(),
                        [&](Reponse r) { async.set_value({std::move(r), std::this_thread::get_id()}); }},
                  services_lents);
    auto futur = async.get_future();
    // traiter_appel has returned, yet no answer arrives within 50 ms while the task is still held.
    EXPECT_EQ(futur.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    liberer.set_value();
    ASSERT_EQ(futur.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto [reponse, fil_reponse] = futur.get();
    EXPECT_TRUE(reponse.succes);
    EXPECT_NE(reponse.corps, ici);
    // The answer is delivered on the same task thread that ran the operation, not on the caller's.
    EXPECT_NE(fil_reponse, std::this_thread::get_id());
    EXPECT_EQ(reponse.corps, std::to_string(std::hash<std::thread::id>{}(fil_reponse)));
}

// A sync call whose body is still arriving waits for it off the calling
// thread, and the sync calls behind it (their bodies whole) still run after
// it, on the calling thread; a body that is not JSON is answered in its turn.
TEST(Dispatch, SyncAttendSonCorpsDansLOrdreDesAppels) {
    // The operation appends "!" whenever it runs off the test thread. None of the expected bodies
    // has one, so every sync row ran here.
    const auto ici = std::this_thread::get_id();
    auto fil = [ici](std::string t) { return Resultat<std::string>(t + (std::this_thread::get_id() == ici ? "" : "!")); };
    TableCommandes table({{.nom = "sync", .mode = Mode::fenetre, .operation = operation(fil, arg::texte("t"))}});
    auto etat = std::make_shared<Etat>();
    Runtime runtime(2, 1);
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::function<void()>> retours;
    // FileSynchrone posts each deferred call through this function. The test collects the posted
    // functions and runs them itself on this thread, in the place of the caller's loop.
    auto file = std::make_shared<FileSynchrone>([&](std::function<void()> f) {
        std::lock_guard l(m);
        retours.push_back(std::move(f));
        cv.notify_one();
    });
    Services services{etat, &runtime, &table, {}, file};

    std::vector<std::string> ordre;
    auto appeler = [&](Requete requete) {
        traiter_appel(Appel{"sync", std::move(requete), std::make_shared<test::ApplicationTest>(),
                            [&](Reponse r) { ordre.push_back(r.corps); }},
                      services);
    };
    // Only part of the JSON body has arrived, so the first call cannot run yet.
    auto lent = std::make_shared<CorpsEnPieces>(8);
    const std::string debut = R"({"t":"a)";
    lent->ajouter(Octets(debut.begin(), debut.end()));
    // Calls two to four have whole bodies but queue behind the first, so no answer appears until
    // its body ends.
    appeler(Requete(false, {}, lent));
    appeler(Requete{Json{{"t", "b"}}});
    // A lone '{' is not valid JSON. It is answered "Corps JSON illisible" in its own turn, third.
    appeler(Requete(false, {}, corps_entier(Octets{'{'})));
    appeler(Requete{Json{{"t", "c"}}});
    EXPECT_TRUE(ordre.empty());
    const std::string fin = R"(b"})";
    lent->ajouter(Octets(fin.begin(), fin.end()));
    lent->finir();
    // Four posted functions are expected, one per queued call. Each is taken and run in order,
    // with a 10 s bound so a missing post fails instead of hanging.
    for (int i = 0; i < 4; ++i) {
        std::function<void()> f;
        {
            std::unique_lock l(m);
            ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return !retours.empty(); }));
            f = std::move(retours.front());
            retours.pop_front();
        }
        f();
    }
    // Answers come out in call order, including the failure, and the first carries the completed
    // body "ab".
    EXPECT_EQ(ordre, (std::vector<std::string>{R"("ab")", R"("b")", "Corps JSON illisible", R"("c")"}));
    // Once the file is empty again, a whole body runs at once.
    appeler(Requete{Json{{"t", "d"}}});
    EXPECT_EQ(ordre.back(), R"("d")");
}

// One route for commands and plugin operations: a row's permissions are
// checked against the calling window's grants, and names outside the table
// are answered by the same code.
TEST(Dispatch, PermissionsDesLignesEtNomsInconnus) {
    // Holds the deferred row's callback, so the test decides when that row answers.
    std::function<void()> plus_tard;
    TableCommandes table({
        {.nom = "maintenant", .mode = Mode::fenetre,
         .operation = operation([] { return Resultat<int>(1); })},
        {.nom = "plugin:essai|lire", .mode = Mode::fenetre,
         .operation = operation([](std::string t) { return Resultat<std::string>(t); }, arg::texte("t")),
         .permissions = {"essai:default", "essai:lire"}},
        {.nom = "plugin:essai|attendre", .mode = Mode::fenetre,
         .operation = operation_differee<bool>([&](const Contexte&, const Rappel<bool>& rappel) {
             plus_tard = [rappel] { rappel(true); };
         }),
         .permissions = {"essai:default"}},
    });
    auto etat = std::make_shared<Etat>();
    Runtime runtime(2, 2);
    // The check grants only window "main", and only when the row lists "essai:lire". So lire
    // passes on main, while attendre, which needs only essai:default, is refused.
    Services services{etat, &runtime, &table,
                      [](std::string_view fenetre, std::span<const std::string_view> requises) {
                          return fenetre == "main" && std::find(requises.begin(), requises.end(), "essai:lire") !=
                                                          requises.end();
                      }};
    auto appeler = [&](std::string nom, std::string fenetre, const Services& s) {
        std::optional<Reponse> r;
        traiter_appel(Appel{std::move(nom), Requete{Json{{"t", "x"}}, {}}, std::make_shared<test::ApplicationTest>(),
                            [&](Reponse rep) { r = std::move(rep); }, std::move(fenetre)},
                      s);
        return r;
    };
    struct Cas {
        const char* nom;
        const char* fenetre;
        bool succes;
        const char* corps;
    };
    // An unknown name starting with "plugin:" gets "not allowed on window", while other unknown
    // names get "not found". A row with no permissions, such as maintenant, runs on any window.
    const Cas cas[] = {
        {"plugin:essai|lire", "main", true, R"("x")"},
        {"plugin:essai|lire", "autre", false, "plugin:essai|lire not allowed on window autre"},
        {"plugin:essai|attendre", "main", false, "plugin:essai|attendre not allowed on window main"},
        {"plugin:essai|inconnue", "main", false, "plugin:essai|inconnue not allowed on window main"},
        {"inconnue", "main", false, "Command inconnue not found"},
        {"maintenant", "autre", true, "1"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        auto r = appeler(c.nom, c.fenetre, services);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->succes, c.succes);
        EXPECT_EQ(r->corps, c.corps);
    }
    // Without grants, no row that needs one runs.
    Services sans_grants{etat, &runtime, &table};
    EXPECT_EQ(appeler("plugin:essai|lire", "main", sans_grants)->corps, "plugin:essai|lire not allowed on window main");
    // A deferred row answers once its owner has a result.
    Services tout_permis{etat, &runtime, &table, [](auto, auto) { return true; }};
    std::optional<Reponse> differee;
    traiter_appel(Appel{"plugin:essai|attendre", Requete{Json::object(), {}}, std::make_shared<test::ApplicationTest>(),
                        [&](Reponse rep) { differee = std::move(rep); }, "main"},
                  tout_permis);
    // The deferred row has not answered yet; only calling the stored callback delivers the result.
    EXPECT_FALSE(differee);
    ASSERT_TRUE(plus_tard);
    plus_tard();
    ASSERT_TRUE(differee);
    // rappel(true) is written as the JSON text "true".
    EXPECT_EQ(differee->corps, "true");
}

// With one task thread and one blocking thread, a network row that waits on
// a silent server does not hold the task thread: a quick async row called
// after it answers first.
TEST(Dispatch, LigneReseauNeRetientPasLesTaches) {
    // The server is released only after the first answer has arrived.
    std::promise<void> serveur;
    auto reponse_serveur = serveur.get_future().share();
    std::mutex verrou;
    std::condition_variable arrivee;
    std::vector<std::string> ordre;
    TableCommandes table({
        {.nom = "lent", .mode = Mode::reseau,
         .operation = operation([reponse_serveur] {
             reponse_serveur.wait();
             return Resultat<int>(1);
         })},
        {.nom = "rapide", .mode = Mode::taches,
         .operation = operation([] { return Resultat<int>(2); })},
    });
    auto etat = std::make_shared<Etat>();
    // One task thread and one blocking thread. If a network row held the only task thread while
    // waiting, rapide could answer only after the release. The expected order shows it answers
    // first.
    Runtime runtime(1, 1);
    Services services{etat, &runtime, &table};
    auto appeler = [&](std::string nom) {
        traiter_appel(Appel{nom, Requete{Json::object(), {}}, std::make_shared<test::ApplicationTest>(),
                            [&, nom](Reponse r) {
                                std::lock_guard l(verrou);
                                ordre.push_back(nom + "=" + r.corps);
                                arrivee.notify_all();
                            }},
                      services);
    };
    auto attendre = [&](std::size_t n) {
        std::unique_lock l(verrou);
        return arrivee.wait_for(l, std::chrono::seconds(10), [&] { return ordre.size() >= n; });
    };
    appeler("lent");
    appeler("lent");
    appeler("rapide");
    // Waiting for one answer before releasing proves rapide finished while both network calls were
    // still blocked.
    ASSERT_TRUE(attendre(1));
    serveur.set_value();
    ASSERT_TRUE(attendre(3));
    EXPECT_EQ(ordre, (std::vector<std::string>{"rapide=2", "lent=1", "lent=1"}));
}

// The blocking pool starts no thread before its first task, one per task
// that finds none idle, never more than its maximum, and runs every task.
TEST(Runtime, PoolBloquantDemarreALaDemande) {
    // At most three blocking threads, none started yet.
    Runtime runtime(1, 3);
    EXPECT_EQ(runtime.fils_bloquants(), 0u);

    // The first task starts the first thread.
    std::promise<void> fait;
    runtime.soumettre_bloquant([&] { fait.set_value(); });
    ASSERT_EQ(fait.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(runtime.fils_bloquants(), 1u);

    // Five held at once: three run, up to the maximum, the rest wait their turn.
    std::promise<void> liberer;
    auto libere = liberer.get_future().share();
    std::atomic<int> en_cours{0}, finies{0};
    for (int i = 0; i < 5; ++i)
        runtime.soumettre_bloquant([&, libere] {
            ++en_cours;
            libere.wait();
            ++finies;
        });
    // Polls for up to about 10 s until three are running, then sleeps 50 ms so a wrongly started
    // fourth would have time to show in en_cours.
    for (int n = 0; n < 1000 && en_cours.load() < 3; ++n) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(en_cours.load(), 3);
    EXPECT_EQ(runtime.fils_bloquants(), 3u);
    liberer.set_value();
    for (int n = 0; n < 1000 && finies.load() < 5; ++n) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(finies.load(), 5);
    // Threads stay after their tasks end; the count remains 3 rather than dropping.
    EXPECT_EQ(runtime.fils_bloquants(), 3u);
}

// Nor does the task pool start a thread before its first task (none at
// start-up); `attendre` returns once every task has ended.
TEST(Runtime, PoolDeTachesDemarreALaDemande) {
    // Four 20 ms tasks on a pool of at most two task threads. The count lies between 1 and 2,
    // since an idle thread may take the next task. attendre blocks until all four have finished.
    Runtime runtime(2, 1);
    EXPECT_EQ(runtime.fils_taches(), 0u);
    std::atomic<int> finies{0};
    for (int i = 0; i < 4; ++i)
        runtime.soumettre([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++finies;
        });
    runtime.attendre();
    EXPECT_EQ(finies.load(), 4);
    EXPECT_GE(runtime.fils_taches(), 1u);
    EXPECT_LE(runtime.fils_taches(), 2u);
    // Task submissions never start blocking threads.
    EXPECT_EQ(runtime.fils_bloquants(), 0u);
}

// A pool ending runs what is still queued before its threads stop.
TEST(Runtime, PoolBloquantFinitSaFileAvantDeSArreter) {
    std::atomic<int> finies{0};
    {
        // One thread and four queued tasks. The pool is destroyed at the closing brace, and finies
        // reads 4 right after, so the queue is drained before its threads stop.
        PoolExtensible pool(1);
        for (int i = 0; i < 4; ++i)
            pool.poster([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ++finies;
            });
    }
    EXPECT_EQ(finies.load(), 4);
}

}  // namespace
}  // namespace velquin
