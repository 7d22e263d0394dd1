# Wraps a binary file in a C++ source as a byte array.
#   cmake -DENTREE=<file> -DSORTIE=<file.cpp> -DNOM=<function> -P octets_en_cpp.cmake
file(READ ${ENTREE} HEXA HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," OCTETS "${HEXA}")
file(WRITE ${SORTIE}.tmp "// Generated from ${ENTREE}.\n#include <cstdint>\n#include <span>\nnamespace velquin::bureau {\nnamespace { const std::uint8_t octets[] = {${OCTETS}}; }\nstd::span<const std::uint8_t> ${NOM}() { return octets; }\n}  // namespace velquin::bureau\n")
file(COPY_FILE ${SORTIE}.tmp ${SORTIE} ONLY_IF_DIFFERENT)
