#include "plateforme/base/corps_json.hpp"

#include <cmath>
#include <cstring>

#include <memory>
#include <string>

#include <simdjson.h>

#include "lib/base/pages_enormes.hpp"

namespace velquin::plateforme {

namespace {

struct TropProfond {};

// From this size a body is read by simdjson, whose string scanning runs at
// memory speed (the JSON library takes seconds over 100 MB); smaller ones,
// and whatever simdjson refuses or could read differently, by the JSON
// library.
constexpr std::size_t kCorpsRapide = 256 * 1024;

std::optional<Json> lire_bibliotheque(std::span<const std::uint8_t> corps) {
    auto garde = [](int profondeur, Json::parse_event_t evenement, Json&) {
        if ((evenement == Json::parse_event_t::object_start || evenement == Json::parse_event_t::array_start) &&
            profondeur >= kProfondeurCorpsMax)
            throw TropProfond{};
        return true;
    };
    try {
        Json j = Json::parse(corps.begin(), corps.end(), garde, false);
        if (j.is_discarded()) return std::nullopt;
        return j;
    } catch (const TropProfond&) {
        return std::nullopt;
    }
}

// Where simdjson and the JSON library could part: a negative zero float,
// and \u escapes of surrogates, which the library checks more strictly.
struct Ecart {};

// A surrogate escape anywhere in the text: \u followed by D8 to DF.
bool echappement_substitut(std::span<const std::uint8_t> corps) {
    const auto* p = corps.data();
    const auto* fin = p + corps.size();
    while ((p = static_cast<const std::uint8_t*>(std::memchr(p, '\\', static_cast<std::size_t>(fin - p)))) != nullptr) {
        if (fin - p >= 4 && p[1] == 'u' && (p[2] == 'd' || p[2] == 'D') &&
            std::strchr("89abcdefABCDEF", p[3]) != nullptr && p[3] != '\0')
            return true;
        p += (fin - p >= 2) ? 2 : 1;
        if (p >= fin) break;
    }
    return false;
}

Json convertir(simdjson::dom::element e, int profondeur) {
    using T = simdjson::dom::element_type;
    switch (e.type()) {
        case T::OBJECT: {
            if (profondeur >= kProfondeurCorpsMax) throw TropProfond{};
            Json j = Json::object();
            for (auto [cle, valeur] : simdjson::dom::object(e)) j[std::string(cle)] = convertir(valeur, profondeur + 1);
            return j;
        }
        case T::ARRAY: {
            if (profondeur >= kProfondeurCorpsMax) throw TropProfond{};
            Json j = Json::array();
            for (auto valeur : simdjson::dom::array(e)) j.push_back(convertir(valeur, profondeur + 1));
            return j;
        }
        case T::STRING: {
            std::string_view v(e);
            std::string t;
            t.reserve(v.size());
            conseiller_pages_enormes(t.data(), v.size());
            t.append(v);
            return Json(std::move(t));
        }
        // The library keeps non-negative integers unsigned ("-0" too here,
        // which every reader of arguments takes as the library's 0).
        case T::INT64: {
            std::int64_t v = int64_t(e);
            return v >= 0 ? Json(static_cast<std::uint64_t>(v)) : Json(v);
        }
        case T::UINT64: return Json(std::uint64_t(e));
        case T::DOUBLE: {
            double v = double(e);
            if (v == 0 && std::signbit(v)) throw Ecart{};
            return Json(v);
        }
        case T::BOOL: return Json(bool(e));
        case T::NULL_VALUE: return Json(nullptr);
    }
    throw Ecart{};
}

}  // namespace

static_assert(kRembourrageCorps >= simdjson::SIMDJSON_PADDING);

namespace {

// The fast reader over `n` bytes followed by at least kRembourrageCorps
// readable ones. The document's buffers are fresh memory as large as the
// body (its tape mostly left untouched): they take huge pages first.
std::optional<Json> lire_rapide(const std::uint8_t* texte, std::size_t n, std::span<const std::uint8_t> corps) {
    try {
        simdjson::dom::document document;
        if (document.allocate(n) != simdjson::SUCCESS) return lire_bibliotheque(corps);
        conseiller_pages_enormes(document.tape.get(), (n + 3) * sizeof(std::uint64_t));
        conseiller_pages_enormes(document.string_buf.get(), 5 * n / 3 + simdjson::SIMDJSON_PADDING);
        simdjson::dom::parser analyseur;
        simdjson::dom::element racine;
        if (analyseur.parse_into_document(document, texte, n, false).get(racine) != simdjson::SUCCESS)
            return lire_bibliotheque(corps);
        return convertir(racine, 0);
    } catch (const TropProfond&) {
        return std::nullopt;
    } catch (const Ecart&) {
        return lire_bibliotheque(corps);
    }
}

std::optional<Json> lire(std::span<const std::uint8_t> corps, bool rembourre) {
    if (corps.empty()) return Json::object();
    if (corps.size() < kCorpsRapide || echappement_substitut(corps)) return lire_bibliotheque(corps);
    if (rembourre) return lire_rapide(corps.data(), corps.size(), corps);
    std::unique_ptr<std::uint8_t[]> copie(new std::uint8_t[corps.size() + kRembourrageCorps]);
    conseiller_pages_enormes(copie.get(), corps.size() + kRembourrageCorps);
    std::memcpy(copie.get(), corps.data(), corps.size());
    std::memset(copie.get() + corps.size(), 0, kRembourrageCorps);
    return lire_rapide(copie.get(), corps.size(), corps);
}

}  // namespace

std::optional<Json> lire_corps_json(std::span<const std::uint8_t> corps) { return lire(corps, false); }

std::optional<Json> lire_corps_json(const Octets& corps) {
    return lire(corps, corps.capacity() - corps.size() >= kRembourrageCorps);
}

}  // namespace velquin::plateforme
