// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers for the set-up program's tests: a machine to draw on, pixel reads,
// running the built program headless on a folder.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "support/temp_folder.h"

namespace testsupport {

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

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

}  // namespace testsupport
