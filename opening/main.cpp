// opening: the timed opening of the game, in a window or headless.
#include "host/host.h"
#include "opening/core/core.h"

int main(int argc, char** argv) { return host::run(argc, argv, "LOGO.EXE", opening::opening_main); }
