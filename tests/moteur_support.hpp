#pragma once
// Fixtures for the engine's tests: a temporary home with stand-in programs,
// and the checks that no thread or zombie child is left behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "espace.hpp"

namespace velquin::test {

// Writes an executable script.
void ecrire_script(const std::filesystem::path& chemin, const std::string& contenu);

// Children of this process that have ended and were never reaped.
std::vector<int> enfants_zombies();

// HOME is a fresh folder with a bridge over it; the test's stand-in engine
// goes in ~/.local/bin.
// At the end every engine thread must have ended and no zombie be left.
class MoteurTest : public EspaceTest {
protected:
    // Installs ~/.local/bin/claude with this bash body.
    void moteur(const std::string& corps);
    // Events of that name, payloads as compact JSON.
    static std::vector<std::string> charges(const ApplicationTest& app, const std::string& nom);

    void TearDown() override;
};

}  // namespace velquin::test
