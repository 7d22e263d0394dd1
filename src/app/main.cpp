// Program entry.

#include "app/demarrer.hpp"

// main has no return statement, so the exit status is 0 once demarrer returns.
int main(int argc, char** argv) { velquin::demarrer(argc, argv); }
