// Helpers for the set-up program's tests: a machine to draw on, pixel reads,
// running the built program headless on a folder.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace setup_test {

// Colour index of screen pixel (x, y) in mode 12h, from the four planes.
int pixel(pc::Machine& m, int x, int y);

// Runs `body` as a program inside a fresh machine on `data_dir`.
struct Session {
    explicit Session(const std::string& data_dir = ".");
    pc::ProgramResult go(void (*body)());
    pc::MachineConfig cfg;
    pc::Machine* m = nullptr;
    std::unique_ptr<pc::Machine> owned;
};

// A fresh temporary folder, removed with the object.
struct TempDir {
    TempDir();
    ~TempDir();
    std::string path;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// The built programs.
std::string bin(const std::string& name);
// Runs a command line, returns its exit status; its output lands in *out.
int run_command(const std::string& cmd, std::string* out = nullptr);

}  // namespace setup_test
