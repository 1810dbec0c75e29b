// SPDX-License-Identifier: GPL-2.0-or-later
// Small helpers for the data-kit tests: whole files and running the built
// gamekit.
#pragma once
#include <filesystem>
#include <string>

#include "support/run_program.h"
#include "support/temp_folder.h"

namespace testsupport {

// The built vor2-kit with `args`.
inline RunResult run_gamekit(const std::string& args) { return run_program("gamekit", args); }

}  // namespace testsupport

// The kit's tests are written inside its namespace; these are what they use.
namespace gamekit {
using testsupport::exists;
using testsupport::read_bytes;
using testsupport::run_gamekit;
using testsupport::RunResult;
using testsupport::write_bytes;
}  // namespace gamekit
