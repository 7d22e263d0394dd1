/*
 * Pushes the input through a pipe and reads it back line by line with LecteurLignes. It checks
 * that the lines rebuild the input exactly, in order, and that each holds at most a final newline.
 * It also checks that the hand-written JSON string of each valid UTF-8 line matches the JSON
 * library's compact output.
 */
#include "entrees_moteur.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/base/json.hpp"
#include "lib/systeme/lignes.hpp"
#include "lib/texte/chaine_json.hpp"
#include "lib/texte/utf8.hpp"

namespace velquin::fuzz {

namespace {

void verifier(bool condition) {
    if (!condition) std::abort();
}

// What the pipe takes without a reader.
constexpr std::size_t kTailleMax = 60'000;

}  // namespace

void lignes_moteur(const std::uint8_t* octets, std::size_t taille) {
    // Larger inputs would fill the pipe and block the write, since nothing reads until the write
    // is done.
    if (taille > kTailleMax) return;
    int p[2];
    if (::pipe(p) != 0) return;
    std::string_view tout(reinterpret_cast<const char*>(octets), taille);
    // The write end is closed right after, so the reader sees end of file after the last byte.
    verifier(::write(p[1], tout.data(), tout.size()) == static_cast<ssize_t>(tout.size()));
    ::close(p[1]);

    LecteurLignes lecteur(p[0]);
    std::string_view ligne;
    std::size_t lu = 0;
    while (lecteur.lire(ligne) == LecteurLignes::Lu::ligne) {
        // The lines are the input cut after each "\n", in order.
        verifier(tout.substr(lu, ligne.size()) == ligne);
        lu += ligne.size();
        // Only a line that ends the input may lack the trailing newline.
        verifier(ligne.find('\n') == ligne.size() - 1 || (ligne.find('\n') == std::string_view::npos && lu == taille));
        // Invalid UTF-8 lines are skipped before the JSON comparison, which expects text.
        if (!utf8_valide(ligne)) continue;
        retirer_fin_de_ligne(ligne);
        std::string ecrit = "{\"run\":";
        ajouter_chaine_json(ecrit, ligne);
        // The hand-built escaping must match the library's, byte for byte.
        verifier(ecrit == "{\"run\":" + json_compact(JsonOrdonne(std::string(ligne))));
    }
    verifier(lu == taille);
    ::close(p[0]);
}

}  // namespace velquin::fuzz
