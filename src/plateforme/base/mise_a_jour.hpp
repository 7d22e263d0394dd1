#pragma once
// The updater: manifest check, download, signature check and install.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plateforme/base/configuration.hpp"
#include "lib/base/resultat.hpp"

namespace velquin::plateforme {

struct MiseAJour {
    std::string version;
    std::string date;
    std::string notes;
    std::string url;
    std::string signature;  // base64 of the minisign signature text
};

// This machine's key in the manifest's "platforms" ("linux-x86_64").
std::string cle_plateforme();

// Reads a manifest; nullopt when it offers nothing newer than `actuelle`.
Resultat<std::optional<MiseAJour>> lire_manifeste(const std::string& texte, const VersionSemantique& actuelle);

// Whether an address may be fetched under these settings: https, or http on
// 127.0.0.1 when the settings allow it.
bool adresse_permise(const ReglagesMiseAJour& r, const std::string& url);

// GET with the settings' protocol rules; fails on any status but 200 (and 204,
// which answers an empty body).
Resultat<std::vector<std::uint8_t>> telecharger_adresse(const ReglagesMiseAJour& r, const std::string& url,
                                                        std::function<void(std::uint64_t, std::uint64_t)> progres = {});

// Fetches the first endpoint that answers and reads its manifest.
Resultat<std::optional<MiseAJour>> chercher_mise_a_jour(const ReglagesMiseAJour& r, const VersionSemantique& actuelle);

// Downloads the package and checks its signature with the settings' key.
Resultat<std::vector<std::uint8_t>> telecharger_mise_a_jour(const ReglagesMiseAJour& r, const MiseAJour& m,
                                                            std::function<void(std::uint64_t, std::uint64_t)> progres = {});

// Replaces the program file atomically with the verified package.
Resultat<Rien> installer_mise_a_jour(const std::vector<std::uint8_t>& paquet, const std::filesystem::path& programme);

}  // namespace velquin::plateforme
