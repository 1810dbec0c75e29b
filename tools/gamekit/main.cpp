// gamekit: the data kit.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help")) {
        std::printf("usage: gamekit COMMAND ...\n");
        return argc < 2 ? 2 : 0;
    }
    std::fprintf(stderr, "gamekit: unknown command '%s'\n", argv[1]);
    return 2;
}
