#include "lib/fichiers/fichiers.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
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

Resultat<std::string> lire_fichier(const std::string& chemin) {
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

    // Read straight into the buffer; one spare byte tells a file that grew.
    std::vector<std::uint8_t> octets(S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : 65536);
    std::size_t total = 0;
    for (;;) {
        if (total == octets.size()) octets.resize(std::min<std::size_t>(octets.size() * 2, kTailleMaxLecture + 1));
        ssize_t lu = ::read(fd.get(), octets.data() + total, octets.size() - total);
        if (lu < 0) {
            if (errno == EINTR) continue;
            return erreur_errno();
        }
        if (lu == 0) break;
        total += static_cast<std::size_t>(lu);
        // Files that grow or report no size are bounded while reading.
        if (total > kTailleMaxLecture) return erreur(kTropLourd);
    }
    octets.resize(total);
    return base64_encoder(octets);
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
