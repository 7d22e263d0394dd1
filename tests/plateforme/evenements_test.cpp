// Events from any thread reach the main thread in order per emitting thread.

#include <gtest/gtest.h>

#include <glib.h>

#include <map>
#include <thread>
#include <vector>

#include "plateforme/base/evenements.hpp"
#include "plateforme/base/fil_principal.hpp"
#include "lib/base/json.hpp"

namespace velquin::plateforme {
namespace {

// Four threads push 500 numbered events each. The batch callback must run on the main thread and
// see, for each thread's name, the numbers 0 to 499 in order.
TEST(Evenements, OrdreParFilEtFilPrincipal) {
    constexpr int kFils = 4, kParFil = 500;
    GMainLoop* boucle = g_main_loop_new(nullptr, FALSE);
    const auto principal = std::this_thread::get_id();
    std::vector<Evenement> recus;
    bool hors_principal = false;
    FileEvenements file([&](const std::deque<Evenement>& lot) {
        hors_principal |= std::this_thread::get_id() != principal;
        recus.insert(recus.end(), lot.begin(), lot.end());
        // The loop quits once all 2000 events have arrived. Otherwise the 30-second guard stops
        // it, and the size assertion then fails.
        if (recus.size() == kFils * kParFil) g_main_loop_quit(boucle);
    });
    std::vector<std::thread> fils;
    for (int f = 0; f < kFils; ++f)
        fils.emplace_back([&file, f] {
            for (int n = 0; n < kParFil; ++n) file.pousser("fil-" + std::to_string(f), std::to_string(n));
        });
    guint garde = g_timeout_add_seconds(30, [](gpointer b) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(b));
        return G_SOURCE_REMOVE;
    }, boucle);
    g_main_loop_run(boucle);
    // The threads are joined only after the loop ends; their pushes may finish before or during
    // the run.
    for (auto& t : fils) t.join();
    g_source_remove(garde);
    g_main_loop_unref(boucle);

    ASSERT_EQ(recus.size(), static_cast<std::size_t>(kFils * kParFil));
    EXPECT_FALSE(hors_principal);
    // The map starts each name at 0, so every payload must be exactly one more than the last one
    // seen for its thread.
    std::map<std::string, int> suivant;
    for (const auto& e : recus) {
        EXPECT_EQ(std::stoi(e.charge), suivant[e.nom]) << e.nom;
        suivant[e.nom] = std::stoi(e.charge) + 1;
    }
}

TEST(Evenements, ScriptDeDistribution) {
    std::deque<Evenement> lot{{"claude-evt", R"({"run":"r","ligne":"a\"b"})"},
                              {"claude-evt", R"({"run":"r","ligne":"c"})"},
                              {"x</script>", ""},
                              {"claude-evt", "1"}};
    // Events with the same name in a row are grouped into one entry that holds a list of payloads.
    // An empty payload becomes null, and a name containing "</script>" comes back as plain JSON
    // data.
    std::string s = script_distribution(lot);
    // The JSON array lies between the '(' just before the first '[' and the last ')'.
    auto debut = s.find("([") + 1;
    auto fin = s.rfind(")");
    Json j = Json::parse(s.substr(debut, fin - debut));
    EXPECT_EQ(j, Json::parse(R"([["claude-evt",[{"run":"r","ligne":"a\"b"},{"run":"r","ligne":"c"}]],)"
                             R"(["x</script>",[null]],["claude-evt",[1]]])"));
    EXPECT_EQ(script_distribution({}), "__velquin_recevoir([]);");
}

}  // namespace
}  // namespace velquin::plateforme
