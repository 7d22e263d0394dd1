/*
 * Test helpers for the engine tests: write executable scripts, install a bash body as the engine
 * program, collect event payloads by name, and scan /proc for unreaped children of this process.
 * TearDown first waits for the engine threads, then requires the zombie list to be empty.
 */
#include "moteur_support.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "lib/systeme/fils.hpp"

namespace velquin::test {

void ecrire_script(const std::filesystem::path& chemin, const std::string& contenu) {
    // create_directories lets the script go into a folder that does not exist yet; the 0755 mode
    // is set after writing so the file can be run.
    std::filesystem::create_directories(chemin.parent_path());
    ecrire_tout(chemin, contenu);
    ::chmod(chemin.c_str(), 0755);
}

std::vector<int> enfants_zombies() {
    std::vector<int> zombies;
    std::error_code ec;
    // The error_code overload turns an unreadable /proc into an empty loop instead of an
    // exception.
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        std::ifstream f(e.path() / "stat");
        std::string ligne;
        if (!std::getline(f, ligne)) continue;
        // pid (comm) state ppid ...; comm may hold spaces and parentheses.
        auto fin_nom = ligne.rfind(')');
        if (fin_nom == std::string::npos) continue;
        std::istringstream reste(ligne.substr(fin_nom + 1));
        char etat = 0;
        int parent = 0;
        reste >> etat >> parent;
        // std::stoi on the whole line reads the leading pid and stops at the first space. For
        // example, with "12 (a) b) Z 40 …" rfind finds the last ')', so the state Z and the parent
        // 40 are read correctly.
        if (parent == ::getpid() && etat == 'Z') zombies.push_back(std::stoi(ligne));
    }
    return zombies;
}

void MoteurTest::moteur(const std::string& corps) { ecrire_script(bin() / "claude", "#!/bin/bash\n" + corps); }

std::vector<std::string> MoteurTest::charges(const ApplicationTest& app, const std::string& nom) {
    std::vector<std::string> v;
    for (const auto& e : app.evenements())
        if (e.nom == nom) v.push_back(e.charge);
    return v;
}

void MoteurTest::TearDown() {
    EXPECT_TRUE(attendre_fils(std::chrono::seconds(20))) << fils_en_cours() << " engine thread(s) left";
    EXPECT_EQ(enfants_zombies(), std::vector<int>{});
}

}  // namespace velquin::test
