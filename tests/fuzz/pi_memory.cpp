// SPDX-License-Identifier: GPL-2.0-or-later
// The Pi decoder reading arbitrary file images from memory: it must return
// one of its results and never write outside its buffers.
#include "support/pi_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return testsupport::run(data, size, true); }
