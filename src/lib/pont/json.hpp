#pragma once
// JSON types of the bridge: payloads are read as plain JSON, answers are
// written with ordered objects so that record keys keep their field order.

#include <nlohmann/json.hpp>

namespace velquin {

using Json = nlohmann::json;
using JsonOrdonne = nlohmann::ordered_json;

}  // namespace velquin
