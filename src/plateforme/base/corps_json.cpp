#include "plateforme/base/corps_json.hpp"

namespace velquin::plateforme {

namespace {
struct TropProfond {};
}  // namespace

std::optional<Json> lire_corps_json(std::span<const std::uint8_t> corps) {
    if (corps.empty()) return Json::object();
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

}  // namespace velquin::plateforme
