// Process entry used only while sim/main.cpp does not exist yet.
#include <cstdio>

int main() {
    std::fputs("tarnwick: the simulator entry is not built yet\n", stderr);
    return 1;
}
