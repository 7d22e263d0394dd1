#pragma once

#include <string>

namespace velquin {

// A random version 4 UUID, 36 lower-case characters.
std::string uuid_v4();

}  // namespace velquin
