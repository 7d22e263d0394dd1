#pragma once
// A temporary home and a bridge over it, for the backup commands.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support.hpp"

namespace velquin::test {

class EspaceSauvegardes : public ::testing::Test {
protected:
    DossierTemporaire home;
    Variable var_home{"HOME", home.chemin().string()};
    // Declared after HOME is set: the bridge is built inside the test's home.
    Pont pont;

    // An enterprise's backups folder in that home.
    std::filesystem::path dossier(const std::string& slug) const {
        return home / "Documents" / "Pelmora" / "Sauvegardes" / slug;
    }
};

}  // namespace velquin::test
