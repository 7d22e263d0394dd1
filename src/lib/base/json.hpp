#pragma once
// JSON types of the bridge: payloads are read as plain JSON, answers are
// written with ordered objects so that record keys keep their field order.

#include <string>

#include <nlohmann/json.hpp>

namespace velquin {

using Json = nlohmann::json;
using JsonOrdonne = nlohmann::ordered_json;

// An answer already written as compact JSON text (large answers built in
// place, without a JSON value in between).
struct JsonTexte {
    std::string texte;
};

// Compact JSON; bytes that are not UTF-8 become U+FFFD.
inline std::string json_compact(const JsonOrdonne& j) {
    return j.dump(-1, ' ', false, JsonOrdonne::error_handler_t::replace);
}
inline std::string json_compact(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace velquin
