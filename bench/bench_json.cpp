// The JSON reader of call bodies at 1 KiB, 256 KiB, 20 MiB and 100 MB, the
// body handed in 1 MiB pieces as the transport hands it: the bridge's reader
// (the JSON library's SAX straight from the pieces) beside simdjson (pieces
// gathered into one padded buffer, parsed, the tree converted once into the
// library's value), and beside one copy of the pieces into a fresh buffer
// (the floor). Median [min–max] of the runs, in turns.
//   build/bench/bench_json [runs]

#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/pont/corps_json.hpp"

using namespace velquin;

namespace {

using Horloge = std::chrono::steady_clock;

// Cuts the body into 1 MiB vectors with a shorter last one; an empty body gives no pieces. The 100
// MB case is 100,000,012 bytes, giving 95 full pieces plus one of 385,292 bytes.
std::vector<std::vector<std::uint8_t>> en_pieces(const std::string& corps) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::vector<std::vector<std::uint8_t>> pieces;
    for (std::size_t i = 0; i < corps.size(); i += kPiece) {
        auto fin = std::min(corps.size(), i + kPiece);
        pieces.emplace_back(corps.begin() + static_cast<std::ptrdiff_t>(i), corps.begin() + static_cast<std::ptrdiff_t>(fin));
    }
    return pieces;
}

// Rebuilds simdjson's tree as a Json value recursively. Keys go through operator[], so a repeated
// key keeps its last value. Numbers keep simdjson's int64, uint64 or double category. The trailing
// return yields null only for a type not listed.
Json convertir(simdjson::dom::element e) {
    using T = simdjson::dom::element_type;
    switch (e.type()) {
        case T::OBJECT: {
            Json j = Json::object();
            for (auto [cle, valeur] : simdjson::dom::object(e)) j[std::string(cle)] = convertir(valeur);
            return j;
        }
        case T::ARRAY: {
            Json j = Json::array();
            for (auto valeur : simdjson::dom::array(e)) j.push_back(convertir(valeur));
            return j;
        }
        case T::STRING: return Json(std::string(std::string_view(e)));
        case T::INT64: return Json(std::int64_t(e));
        case T::UINT64: return Json(std::uint64_t(e));
        case T::DOUBLE: return Json(double(e));
        case T::BOOL: return Json(bool(e));
        case T::NULL_VALUE: return Json(nullptr);
    }
    return Json();
}

bool par_nous(const std::vector<std::vector<std::uint8_t>>& pieces) {
    std::size_t k = 0;
    // Hands the pieces out in order, then an empty span once all are consumed. The cursor k is
    // local, so every call reads from the first piece again.
    auto r = lire_corps_json([&]() -> std::span<const std::uint8_t> {
        if (k == pieces.size()) return {};
        return pieces[k++];
    });
    return static_cast<bool>(r);
}

bool par_simdjson(const std::vector<std::vector<std::uint8_t>>& pieces) {
    std::size_t n = 0;
    for (const auto& p : pieces) n += p.size();
    // The buffer has exactly the body's length; padded_string supplies the padding simdjson needs.
    // The parser is created inside each call, so its allocation is part of the timing.
    simdjson::padded_string tampon(n);
    std::size_t o = 0;
    for (const auto& p : pieces) {
        std::memcpy(tampon.data() + o, p.data(), p.size());
        o += p.size();
    }
    simdjson::dom::parser analyseur;
    simdjson::dom::element racine;
    if (analyseur.parse(tampon).get(racine) != simdjson::SUCCESS) return false;
    Json j = convertir(racine);
    // The conversion is part of the cost being measured. A body whose root is null would count as
    // a failure here.
    return !j.is_null();
}

// The floor: the pieces copied into one fresh buffer.
bool par_copie(const std::vector<std::vector<std::uint8_t>>& pieces) {
    std::size_t n = 0;
    for (const auto& p : pieces) n += p.size();
    std::unique_ptr<std::uint8_t[]> tampon(new std::uint8_t[n]);
    std::size_t o = 0;
    for (const auto& p : pieces) {
        std::memcpy(tampon.get() + o, p.data(), p.size());
        o += p.size();
    }
    // Reading the last byte makes the result depend on the copy. n == 0 avoids indexing before the
    // buffer. Every body here ends in '}', so this is always true.
    return n == 0 || tampon[n - 1] != 1;
}

struct Mesure {
    std::vector<double> ms;
    // med is in ms, so bytes / med / 1e3 gives MB/s. For example, 20,000,000 bytes in a 10 ms
    // median prints 2000 MB/s.
    void ligne(const char* nom, double octets) {
        std::sort(ms.begin(), ms.end());
        double med = ms[ms.size() / 2];
        std::printf("    %-9s %9.3f ms [%.3f–%.3f]  %7.0f MB/s\n", nom, med, ms.front(), ms.back(), octets / med / 1e3);
    }
};

}  // namespace

int main(int argc, char** argv) {
    int tours = argc > 1 ? std::atoi(argv[1]) : 7;
    std::string petit = R"({"entreprise":"plm","dossier":"INBOX","uid":4294967295,"page":3,"recherche":")" +
                        std::string(700, 'r') + R"(","lu":true,"liste":[1,2.5,null,"a\u00e9b"],"x":{"y":[[],{}]}})";
    std::string base64;
    // Repeats the 24-character pattern until it reaches 20 << 20 = 20,971,520 characters.
    for (std::size_t i = 0; base64.size() < 20u << 20; ++i) base64 += "QUJDRGVmZ2hpams0NTY3ODkr"[i % 24];
    // repetitions runs small bodies many times inside one timed span, and the span is divided by
    // the count, which keeps clock resolution out of the 1 KiB figure.
    struct Cas {
        const char* nom;
        std::string corps;
        int repetitions;
    } cas[] = {
        {"1 KiB (arguments)", petit, 2000},
        {"256 KiB (base64)", R"({"chemin":"/tmp/f","base64":")" + base64.substr(0, 256 * 1024 - 32) + "\"}", 20},
        {"20 MiB (base64)", R"({"chemin":"/tmp/f","base64":")" + base64 + "\"}", 1},
        {"100 MB (texte)", R"({"texte":")" + std::string(100'000'000, 'x') + "\"}", 1},
    };
    std::printf("bench_json: %d runs each, in turns (median [min–max])\n", tours);
    for (auto& c : cas) {
        auto pieces = en_pieces(c.corps);
        Mesure mesures[3];
        bool (*variantes[3])(const std::vector<std::vector<std::uint8_t>>&) = {par_nous, par_simdjson, par_copie};
        // Each run times all three variants back to back, so drift over the run affects them
        // alike.
        for (int t = 0; t < tours; ++t) {
            for (int variante = 0; variante < 3; ++variante) {
                auto debut = Horloge::now();
                bool ok = true;
                // ok &= collects failures across repetitions; a failed read is reported only after
                // the span is timed, and that run's time is not recorded.
                for (int r = 0; r < c.repetitions; ++r) ok &= variantes[variante](pieces);
                double ms = std::chrono::duration<double, std::milli>(Horloge::now() - debut).count() / c.repetitions;
                if (!ok) {
                    std::fprintf(stderr, "%s: not read\n", c.nom);
                    return 1;
                }
                mesures[variante].ms.push_back(ms);
            }
        }
        std::printf("  %s, %zu bytes\n", c.nom, c.corps.size());
        // The rate uses the whole body size, wrapper included.
        mesures[0].ligne("bridge", static_cast<double>(c.corps.size()));
        mesures[1].ligne("simdjson", static_cast<double>(c.corps.size()));
        mesures[2].ligne("copy", static_cast<double>(c.corps.size()));
    }
}
