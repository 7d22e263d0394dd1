#pragma once
// A file written under a temporary name of its folder and moved over its
// final name only once complete: until then the final name keeps what it
// held, and a file given up leaves nothing behind.

#include <sys/types.h>

#include <string>

#include "lib/base/resultat.hpp"
#include "lib/systeme/descripteur.hpp"

namespace velquin {

class FichierProvisoire {
public:
    // Creates `nom` (which must not exist) in the folder open as `dossier`,
    // which must outlive this object. The system's text on failure.
    static Resultat<FichierProvisoire> creer(int dossier, std::string nom, mode_t mode);

    FichierProvisoire(FichierProvisoire&& autre) noexcept;
    FichierProvisoire& operator=(FichierProvisoire&&) = delete;
    ~FichierProvisoire() { abandonner(); }

    int get() const { return fichier_.get(); }

    // Closes the file (synced first when asked) and renames it over
    // `nom_final` of the same folder; on failure the file is removed.
    Resultat<Rien> remplacer(const std::string& nom_final, bool synchroniser);

    // Removes the file; nothing once it has replaced its final name.
    void abandonner();

private:
    FichierProvisoire(int dossier, std::string nom, Descripteur fichier)
        : dossier_(dossier), nom_(std::move(nom)), fichier_(std::move(fichier)) {}

    int dossier_ = -1;
    std::string nom_;
    Descripteur fichier_;
};

}  // namespace velquin
