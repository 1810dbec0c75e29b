// Small helpers for the data-kit tests: whole files and running the built
// gamekit.
#pragma once
#include <filesystem>
#include <string>

#include "support/run_program.h"
#include "support/temp_folder.h"

namespace gamekit {

using testsupport::exists;
using testsupport::RunResult;
using testsupport::read_bytes;
using testsupport::write_bytes;

// The built gamekit with `args`.
inline testsupport::RunResult run_gamekit(const std::string& args) { return testsupport::run_program("gamekit", args); }

}  // namespace gamekit
