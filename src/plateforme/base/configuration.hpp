#pragma once
// The application configuration: one value built once at start-up.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plateforme/base/fichiers_embarques.hpp"
#include "plateforme/base/permissions.hpp"
#include "plateforme/base/version.hpp"

namespace velquin::plateforme {

struct Couleur {
    std::uint8_t rouge, vert, bleu, alpha;
};

struct ConfigFenetre {
    std::string libelle;
    std::string contenu;  // embedded file shown first
    std::string titre;
    int largeur, hauteur;
    int largeur_min, hauteur_min;
    bool centree;
    Couleur fond;
    bool redimensionnable, decoree, focalisee, visible;
    bool glisser_deposer;  // dropped files reported as drag-and-drop events
    bool raccourcis_zoom;
};

struct ReglagesMiseAJour {
    std::vector<std::string> points;  // manifest addresses
    std::string cle_publique;         // base64 of the minisign public key text
    std::string mode_installation;    // "passive"
    bool http_local_permis;           // tests: http://127.0.0.1 endpoints allowed
};

struct Configuration {
    std::string nom_produit;
    std::string version_texte;
    VersionSemantique version;
    std::string identifiant;
    ConfigFenetre fenetre;
    std::span<const FichierEmbarque> fichiers;
    std::span<const std::string_view> hachages_scripts;
    std::vector<std::string> portee_fichiers;  // local-file scheme
    ReglagesMiseAJour mise_a_jour;
    std::vector<Autorisation> autorisations;
};

// The URL patterns opener:allow-open-url grants, in order.
std::vector<std::string> urls_ouvrables();

// Builds the configuration. The updater endpoint and key can be overridden
// by VELQUIN_MAJ_POINT and VELQUIN_MAJ_CLE; VELQUIN_MAJ_HTTP_LOCAL=1 lets the
// endpoint be plain http on 127.0.0.1 (tests).
Configuration configuration_application();

}  // namespace velquin::plateforme
