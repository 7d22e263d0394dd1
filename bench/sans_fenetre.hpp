#pragma once
// An application without a window, for benchmarks of the core.

#include <filesystem>
#include <string_view>

#include "lib/pont/application.hpp"
#include "lib/pont/coffre.hpp"

namespace velquin::bench {

class SansFenetre : public Application {
public:
    void emettre(std::string_view, const JsonOrdonne&) override {}
    void emettre_json(std::string_view, std::string) override {}
    std::filesystem::path dossier_donnees() const override { return {}; }
    std::filesystem::path dossier_ressources() const override { return {}; }
    Coffre& coffre() override { return coffre_; }

private:
    CoffreMemoire coffre_;
};

}  // namespace velquin::bench
