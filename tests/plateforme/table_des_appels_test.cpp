// The table the page calls from: commands and plugin operations together,
// and the page script's wrappers checked against it.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "app/table_commandes.hpp"
#include "plateforme/base/configuration.hpp"
#include "plateforme/base/permissions.hpp"
#include "plateforme/bureau/bureau.hpp"
#include "plateforme/bureau/greffons/greffons.hpp"

namespace velquin::bureau {
namespace {

std::vector<Commande> operations_des_greffons() {
    std::vector<Commande> r;
    for (const auto& g : greffons()) r.insert(r.end(), g.operations.begin(), g.operations.end());
    return r;
}

TEST(TableDesAppels, NomsUniquesEtGreffonsSousPermission) {
    auto grants = plateforme::configuration_application().autorisations;
    std::set<std::string_view> noms;
    for (const auto& c : table_commandes().commandes()) {
        EXPECT_TRUE(noms.insert(c.nom).second) << c.nom;
        EXPECT_FALSE(c.nom.starts_with("plugin:")) << c.nom;
        EXPECT_TRUE(c.permissions.empty()) << c.nom;
    }
    for (const auto& c : operations_des_greffons()) {
        EXPECT_TRUE(noms.insert(c.nom).second) << c.nom;
        // Plugin names are the ones the bridge refuses when unknown.
        EXPECT_TRUE(c.nom.starts_with("plugin:")) << c.nom;
        // Each needs a permission, and the window is granted it.
        EXPECT_FALSE(c.permissions.empty()) << c.nom;
        EXPECT_TRUE(plateforme::appel_permis(grants, "main", true, c.permissions)) << c.nom;
        EXPECT_FALSE(plateforme::appel_permis(grants, "autre", true, c.permissions)) << c.nom;
    }
}

TEST(TableDesAppels, EnveloppesDeLaPageNommentDesLignes) {
    auto operations = operations_des_greffons();
    TableCommandes table(operations);
    std::string script(script_page());
    std::regex invoke(R"re(invoke\("([^"]+)")re");
    int vus = 0;
    for (auto it = std::sregex_iterator(script.begin(), script.end(), invoke); it != std::sregex_iterator(); ++it) {
        std::string nom = (*it)[1];
        EXPECT_NE(table.trouver(nom), nullptr) << nom;
        ++vus;
    }
    EXPECT_GT(vus, 0);
}

}  // namespace
}  // namespace velquin::bureau
