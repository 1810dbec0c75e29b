// SPDX-License-Identifier: GPL-2.0-or-later
// The yardstick of the start-up benchmark: a small C++ program linked with
// SDL2 alone (and the C++ library, as the programs are) that prints its
// usage, as `vor2-opening --help` does.
#include <SDL.h>

#include <iostream>
#include <string>

int main(int, char**) {
    SDL_version v;
    SDL_GetVersion(&v);
    std::string usage = "usage: small_sdl [--help]\nbuilt with SDL " + std::to_string(v.major) + "." +
                        std::to_string(v.minor) + "." + std::to_string(v.patch) + "\n";
    std::cout << usage;
    return 0;
}
