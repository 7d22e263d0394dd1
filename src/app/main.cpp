// Program entry.

#include <cstdio>

int main() {
    std::puts("Velquin");
    return 0;
}
