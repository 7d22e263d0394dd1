// Several hundred real-world messages (corpus_reel/, sources in its
// README.md) read through the analysis that mail_lire, mail_piece and
// mail_tri_lot rest on, and by Python's email package (lire_corpus.py).
// Both must agree on the subject, the sender, the first text and HTML
// bodies and every attachment (count, name, size, bytes; an attached
// message must read back as the message Python found there). Every
// disagreement is in the reviewed list corpus_reel/desaccords.tsv (Python
// wrong, this program wrong, or known and kept), and every entry there still
// disagrees: an entry that now reads alike must leave the list.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "lib/texte/base64.hpp"
#include "support.hpp"
#include "mail/commandes/mail_lu.hpp"
#include "mail/mime/analyse.hpp"
#include "mail/tri/mail_tri.hpp"

namespace velquin::mail {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Root of the corpus: Python's output and desaccords.tsv both name messages by their file name
// relative to this folder.
const fs::path kRacine = fs::path(VELQUIN_DOSSIER_MAIL) / "corpus_reel";
// The compared fields, also the order of the summary line; lire_revue rejects any other field
// name, and "lecture" holds a message that one side could not read at all.
const std::vector<std::string> kChamps = {"lecture", "objet", "de", "texte", "html", "pieces"};

// Read in binary so that CRLF line ends and every other byte reach the analysis unchanged.
std::string lire_octets(const fs::path& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The script's output is parsed as JSON, so output that is not valid JSON throws and fails the
// test.
json python(const std::string& arguments) {
    return json::parse(
        test::shell(std::string(VELQUIN_PYTHON_MAIL) + " " VELQUIN_DOSSIER_MAIL "/lire_corpus.py " + arguments).second);
}

// Python's fingerprints of the given messages.
std::vector<std::string> empreintes(const std::vector<std::string>& messages) {
    // Each message goes base64-encoded, so that bytes that are not valid UTF-8 can travel inside a
    // JSON string.
    json entree = json::array();
    for (const std::string& m : messages) entree.push_back(base64_encoder(m));
    // mkstemp replaces the XXXXXX suffix and creates the file; only the name is kept, and the file
    // is reopened through it for writing.
    char modele[] = "/tmp/velquin-corpus-XXXXXX";
    const int fd = ::mkstemp(modele);
    if (fd < 0) throw std::runtime_error("mkstemp");
    ::close(fd);
    std::ofstream(modele) << entree.dump();
    // One fingerprint per message, in input order; the caller checks the count against its own
    // list.
    auto r = python(std::string("empreintes ") + modele).get<std::vector<std::string>>();
    fs::remove(modele);
    return r;
}

// Invalid base64 yields a visible marker instead of throwing, so it shows up inside the reported
// disagreement.
std::string octets_python(const json& v) {
    auto o = base64_decoder(v.get<std::string>());
    return o ? std::string(o->begin(), o->end()) : std::string("<base64 invalide>");
}

// Shows the first 60 bytes with control bytes turned into '.', then the full size; a 100-byte
// value gives 60 bytes, "…" and "(100 octets)".
std::string apercu(std::string_view s) {
    std::string r(s.substr(0, 60));
    for (char& c : r)
        if (static_cast<unsigned char>(c) < 0x20) c = '.';
    return "\"" + r + (s.size() > 60 ? "…" : "") + "\" (" + std::to_string(s.size()) + " octets)";
}

// The first entry of a body list, as "{type} {content}", or "aucun".
std::string corps_programme(const mime::MailAnalyse& m, const std::vector<std::size_t>& liste) {
    // Both sides write "aucun" for a missing body, so two missing bodies compare equal.
    if (liste.empty()) return "aucun";
    // The list holds indexes into m.parties, and only the first one is compared.
    const mime::Partie& p = m.parties[liste.front()];
    return p.type_effectif + " " + p.contenu;
}

std::string corps_python(const json& c) {
    return c.is_null() ? "aucun" : c["type"].get<std::string>() + " " + octets_python(c["octets"]);
}

// Holds the file, the attachment index, the bytes this program found and the fingerprint Python
// gave for them.
struct Attente {  // an attached message whose bytes Python must read back
    std::string fichier;
    std::size_t index;
    std::string octets, empreinte;
};

// Field -> what differs, for one message.
using Ecarts = std::map<std::string, std::string>;

// The full analysis provides the bodies and attachment bytes. The light one (contenus = false)
// builds the MailLu, the listing view. Attached messages are not checked here: they are queued in
// attentes so that Python reads them all in one batch.
Ecarts comparer(const std::string& fichier, const std::string& brut, const json& py, std::vector<Attente>& attentes) {
    Ecarts e;
    auto m = mime::analyser_mail(brut);
    auto leger = mime::analyser_mail(brut, {.contenus = false});
    // A Python error or a failed analysis records only "lecture", and the other fields are left
    // unchecked.
    if (py.contains("erreur") || !m || !leger) {
        e["lecture"] = py.contains("erreur") ? "Python : " + py["erreur"].get<std::string>() : "Mail illisible.";
        return e;
    }
    // Both views must agree on subject and sender; a mismatch is a failure and is never recorded
    // as a reviewed disagreement.
    const MailLu lu = construire_mail_lu(1, *leger);
    const tri::MailTri t = tri::construire_mail_tri(1, *m, std::nullopt);
    EXPECT_EQ(t.objet, lu.objet) << fichier;
    EXPECT_EQ(t.de_nom + " <" + t.de + ">", lu.de_nom + " <" + lu.de + ">") << fichier;

    if (lu.objet != py["objet"]) e["objet"] = apercu(lu.objet) + " / Python " + apercu(py["objet"].get<std::string>());
    const std::string de = lu.de_nom + " <" + lu.de + ">";
    // py["de"] is a [name, address] pair.
    const std::string de_py = py["de"][0].get<std::string>() + " <" + py["de"][1].get<std::string>() + ">";
    if (de != de_py) e["de"] = de + " / Python " + de_py;
    for (const auto& [champ, liste] : {std::pair{"texte", &m->corps_texte}, std::pair{"html", &m->corps_html}}) {
        const std::string a = corps_programme(*m, *liste), b = corps_python(py[champ]);
        if (a != b) e[champ] = apercu(a) + " / Python " + apercu(b);
    }

    const auto& pieces = py["pieces"];
    std::ostringstream ecart;
    // A count differs either from Python's count or between the two analyses; only the common
    // prefix, bounded by the smallest of the three counts, is compared item by item.
    if (lu.pieces.size() != pieces.size() || m->pieces.size() != lu.pieces.size())
        ecart << lu.pieces.size() << " pièces / Python " << pieces.size() << "; ";
    for (std::size_t i = 0; i < std::min({lu.pieces.size(), m->pieces.size(), pieces.size()}); ++i) {
        const FichePiece& f = lu.pieces[i];
        const mime::Partie& p = *mime::piece(*m, i);
        // The size in the listing, taken from the light analysis, must equal the decoded bytes of
        // the full analysis.
        EXPECT_EQ(f.taille, p.contenu.size()) << fichier << " pièce " << i;
        if (f.nom != pieces[i]["nom"]) ecart << "nom " << i << " " << f.nom << " / " << pieces[i]["nom"] << "; ";
        if (pieces[i].contains("octets")) {
            const std::string attendu = octets_python(pieces[i]["octets"]);
            if (p.contenu != attendu)
                ecart << "pièce " << i << " " << apercu(p.contenu) << " / Python " << apercu(attendu) << "; ";
        } else if (pieces[i].contains("empreinte")) {  // message/rfc822 and kin; other message/* by name only
            // An attached message stands in the message as it was written.
            if (p.nature != mime::NaturePartie::message) ecart << "pièce " << i << " n'est pas un message joint; ";
            else if (brut.find(p.contenu) == std::string::npos)
                ecart << "pièce " << i << " " << apercu(p.contenu) << " absente de la source; ";
            else attentes.push_back({fichier, i, p.contenu, pieces[i]["empreinte"]});
        }
    }
    // The "pieces" key is set only when something differed, so its absence means agreement.
    if (!ecart.str().empty()) e["pieces"] = ecart.str();
    return e;
}

struct Revue {
    std::string qui, raison;
};

// "qui<TAB>fichier<TAB>champ<TAB>raison" lines (qui: python, programme or
// connu); '#' starts a comment.
std::map<std::pair<std::string, std::string>, Revue> lire_revue() {
    // Keyed by (file, field); a pair listed twice fails the emplace check.
    std::map<std::pair<std::string, std::string>, Revue> r;
    std::ifstream f(kRacine / "desaccords.tsv");
    std::string ligne;
    while (std::getline(f, ligne)) {
        if (ligne.empty() || ligne[0] == '#') continue;
        std::vector<std::string> champs;
        std::istringstream l(ligne);
        for (std::string c; std::getline(l, c, '\t');) champs.push_back(c);
        // A line without four fields is reported and skipped; a line with an unknown category is
        // reported but still loaded.
        EXPECT_EQ(champs.size(), 4u) << ligne;
        EXPECT_TRUE(champs[0] == "python" || champs[0] == "programme" || champs[0] == "connu") << ligne;
        if (champs.size() != 4) continue;
        EXPECT_TRUE(std::find(kChamps.begin(), kChamps.end(), champs[2]) != kChamps.end()) << ligne;
        EXPECT_TRUE(fs::is_regular_file(kRacine / champs[1])) << ligne;
        EXPECT_TRUE(r.emplace(std::pair{champs[1], champs[2]}, Revue{champs[0], champs[3]}).second) << ligne;
    }
    return r;
}

TEST(CorpusReel, ProgramAndPythonReadRealMailAlike) {
    // One Python run reads the whole folder; the result is an object keyed by file name.
    const json py = python("lecture " + kRacine.string());
    ASSERT_TRUE(py.is_object());
    ASSERT_FALSE(py.empty());

    std::map<std::string, Ecarts> ecarts;
    std::vector<Attente> attentes;
    for (const auto& [fichier, lecture] : py.items()) {
        SCOPED_TRACE(fichier);
        ecarts[fichier] = comparer(fichier, lire_octets(kRacine / fichier), lecture, attentes);
    }
    std::vector<std::string> joints;
    for (const Attente& a : attentes) joints.push_back(a.octets);
    // The fingerprints come back in attentes order, which lets them be matched by index below.
    const auto relus = empreintes(joints);
    ASSERT_EQ(relus.size(), attentes.size());
    for (std::size_t i = 0; i < attentes.size(); ++i)
        if (relus[i] != attentes[i].empreinte)
            ecarts[attentes[i].fichier]["pieces"] += "le message joint " + std::to_string(attentes[i].index) +
                                                     " ne se relit pas comme celui que Python y trouve " +
                                                     apercu(attentes[i].octets) + "; ";

    const auto revue = lire_revue();
    std::map<std::string, std::size_t> accords;
    std::map<std::string, std::size_t> revus;
    // Each file and field is in one of three states: it agrees (and then must not be listed), it
    // differs without being listed (a failure), or it differs and is listed (counted under its
    // category).
    for (const auto& [fichier, e] : ecarts) {
        for (const std::string& champ : kChamps) {
            const auto ecart = e.find(champ);
            const auto revu = revue.find({fichier, champ});
            if (ecart == e.end()) {
                ++accords[champ];
                if (revu != revue.end())
                    ADD_FAILURE() << fichier << " " << champ << " : lu comme Python, à retirer de la liste ("
                                  << revu->second.raison << ")";
            } else if (revu == revue.end()) {
                ADD_FAILURE() << fichier << " " << champ << " : " << ecart->second;
            } else {
                ++revus[revu->second.qui];
            }
        }
    }
    // A listed file that Python did not read means the list names a message the corpus no longer
    // holds.
    for (const auto& [cle, r] : revue)
        EXPECT_TRUE(ecarts.count(cle.first)) << cle.first << " : absent du corpus";

    // ecarts.size() counts every message read, not only those that agree; the per-field numbers
    // that follow are the agreements.
    std::cout << ecarts.size() << " messages lus comme Python :";
    for (const std::string& champ : kChamps) std::cout << " " << champ << " " << accords[champ];
    std::cout << "; écarts revus :";
    for (const auto& [qui, n] : revus) std::cout << " " << qui << " " << n;
    std::cout << "\n";
}

}  // namespace
}  // namespace velquin::mail
