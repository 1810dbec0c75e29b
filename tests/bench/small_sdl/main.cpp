// The yardstick of the start-up benchmark: a small program linked with SDL2
// alone that prints its usage, as `opening --help` does.
#include <SDL.h>

#include <cstdio>

int main(int, char**) {
    SDL_version v;
    SDL_GetVersion(&v);
    std::printf("usage: small_sdl [--help]\nbuilt with SDL %d.%d.%d\n", v.major, v.minor, v.patch);
    return 0;
}
