#include <cstdio>

int main() {
    std::fprintf(stderr, "kv8m-radio-sim: not available in this build\n");
    return 1;
}
