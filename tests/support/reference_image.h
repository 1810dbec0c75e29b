// SPDX-License-Identifier: GPL-2.0-or-later
// Pictures compared against stored references, tests/data/NAME.png, pixel
// for pixel. On a mismatch (or when the reference is missing) the picture is
// written beside it as NAME-actual.png and the failure names both files.
// With VOR2_UPDATE_REFERENCES=1 in the environment the references are
// rewritten instead; look at each one before committing it.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "host/png_io.h"

namespace testsupport {

constexpr const char* kUpdateReferences = "VOR2_UPDATE_REFERENCES";

// NAME is relative to tests/data, without ".png" (e.g. "setup/device_menu").
testing::AssertionResult matches_reference(const host::RgbImage& picture, const std::string& name);
// The same for a PNG file (a screenshot a program wrote).
testing::AssertionResult png_matches_reference(const std::string& png, const std::string& name);

}  // namespace testsupport
