# Wraps a script file in a C++ source as a string constant.
#   cmake -DENTREE=<file.js> -DSORTIE=<file.cpp> -DNOM=<function> -P script_en_cpp.cmake
file(READ ${ENTREE} CONTENU)
file(WRITE ${SORTIE}.tmp "// Generated from ${ENTREE}.\n#include <string_view>\nnamespace velquin::bureau {\nstd::string_view ${NOM}() {\n    return R\"velquin_js(${CONTENU})velquin_js\";\n}\n}  // namespace velquin::bureau\n")
file(COPY_FILE ${SORTIE}.tmp ${SORTIE} ONLY_IF_DIFFERENT)
