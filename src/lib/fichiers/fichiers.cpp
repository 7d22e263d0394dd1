#include "lib/fichiers/fichiers.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <filesystem>
#include <vector>

#include "lib/fichiers/chemins.hpp"
#include "lib/fichiers/fichier_texte.hpp"
#include "lib/systeme/descripteur.hpp"
#include "lib/systeme/erreur_systeme.hpp"
#include "lib/systeme/ouverture.hpp"
#include "lib/texte/base64.hpp"
#include "lib/texte/utf8.hpp"

namespace velquin {

namespace {

const char* const kTropLourd = "Fichier trop lourd (15 Mo maximum).";

}  // namespace

Resultat<JsonTexte> lire_fichier(const std::string& chemin) {
    if (chemin_avec_nul(chemin)) return erreur(kCheminAvecNul);
    auto ouvert = ouvrir_fichier_ordinaire(chemin, O_RDONLY);
    if (!ouvert) return ouvert.erreur();
    Descripteur fd = std::move(*ouvert);
    // A regular file's size is known before reading: never load a huge file
    // only to refuse it.
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) > kTailleMaxLecture)
        return erreur(kTropLourd);

    // Read straight into one buffer (left uninitialised); one spare byte
    // tells a file that grew.
    std::size_t capacite = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : 65536;
    std::unique_ptr<std::uint8_t[]> octets(new std::uint8_t[capacite]);
    std::size_t total = 0;
    for (;;) {
        if (total == capacite) {
            std::size_t plus = std::min<std::size_t>(capacite * 2, kTailleMaxLecture + 1);
            std::unique_ptr<std::uint8_t[]> autre(new std::uint8_t[plus]);
            std::memcpy(autre.get(), octets.get(), total);
            octets = std::move(autre);
            capacite = plus;
        }
        ssize_t lu = ::read(fd.get(), octets.get() + total, capacite - total);
        if (lu < 0) {
            if (errno == EINTR) continue;
            return erreur_errno();
        }
        if (lu == 0) break;
        total += static_cast<std::size_t>(lu);
        // Files that grow or report no size are bounded while reading.
        if (total > kTailleMaxLecture) return erreur(kTropLourd);
    }
    // The answer at its final size: the base64 text between quotes (its
    // alphabet needs no JSON escape), encoded in place.
    JsonTexte reponse;
    reponse.texte.reserve(base64_taille(total) + 2);
    reponse.texte.resize(base64_taille(total) + 2);
    reponse.texte.front() = '"';
    base64_encoder_dans({octets.get(), total}, reponse.texte.data() + 1);
    reponse.texte.back() = '"';
    return reponse;
}

Resultat<Rien> ecrire_fichier(const std::string& chemin, const std::string& base64) {
    auto octets = base64_decoder(base64);
    if (!octets) return octets.erreur();
    return ecrire_octets(chemin, std::string_view(reinterpret_cast<const char*>(octets->data()), octets->size()));
}

std::uint64_t maintenant() {
    auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                 .count();
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

Rien journal_erreur(const std::string& texte) {
    auto base = dossier_base();
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    auto chemin = (base / "erreurs.log").native();
    Descripteur fd(::open(chemin.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (fd.get() < 0) return {};
    std::string ligne = "[" + std::to_string(maintenant()) + "] ";
    ligne += premiers_points_code(texte, 8000);
    ligne += '\n';
    (void)ecrire_entierement(fd.get(), ligne);
    return {};
}

}  // namespace velquin
