#include "marques/dossier_marque.hpp"

#include "fichiers/chemins.hpp"

namespace velquin {

Resultat<std::filesystem::path> dossier_marque(std::string_view marque) {
    if (marque.empty() || marque.find_first_of("./\\") != std::string_view::npos) return erreur("Marque invalide");
    return dossier_base() / "marques" / std::filesystem::path(std::string(marque));
}

}  // namespace velquin
