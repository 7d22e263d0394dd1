#pragma once
// Opening a path the page named without ever blocking on what lies there.
// A FIFO, a device or a socket can hold open() or read() forever: the open is
// made non-blocking, the kind is judged on the descriptor (the path may change
// in between), and only then is the descriptor made blocking again.

#include <fcntl.h>
#include <sys/types.h>

#include <filesystem>

#include "lib/base/resultat.hpp"
#include "lib/systeme/descripteur.hpp"

namespace velquin {

inline constexpr const char* kPasFichierOrdinaire = "Ce chemin ne désigne pas un fichier ordinaire.";

enum class Attendu {
    fichier,             // a folder answers the system's "Is a directory"
    fichier_ou_dossier,  // a folder is handed back; the caller decides
};

// `drapeaux` as for open(2). O_TRUNC is applied only once the descriptor is
// known to be a regular file. Failures: the system's text, or
// kPasFichierOrdinaire (kind pas_fichier_ordinaire) for anything but a regular file (or folder, when
// allowed). `numero` receives the open's errno when the system refused it.
Resultat<Descripteur> ouvrir_fichier_ordinaire(int dossier, const char* chemin, int drapeaux, mode_t mode = 0666,
                                               Attendu attendu = Attendu::fichier, int* numero = nullptr);

inline Resultat<Descripteur> ouvrir_fichier_ordinaire(const std::filesystem::path& chemin, int drapeaux,
                                                      mode_t mode = 0666, Attendu attendu = Attendu::fichier) {
    return ouvrir_fichier_ordinaire(AT_FDCWD, chemin.c_str(), drapeaux, mode, attendu);
}

}  // namespace velquin
