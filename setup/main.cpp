// setup: the sound set-up program, in a window or headless.
#include "host/host.h"
#include "setup/setup_main.h"

int main(int argc, char** argv) { return host::run(argc, argv, "SETUP", setup::program_main); }
