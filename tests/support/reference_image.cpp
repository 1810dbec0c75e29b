// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/reference_image.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace testsupport {

namespace {

// Decides whether a picture passes by reading the stored PNG back, comparing sizes, then pixels,
// and turning the outcome into a gtest result. The entry for PNG files only loads its file and
// hands the pixels to the entry for pictures, so both follow one path. An environment variable
// turns the same call from comparing to storing: unset, empty or exactly "0" compares, and other
// values rewrite.
bool updating() {
    const char* v = std::getenv(kUpdateReferences);
    return v && *v && std::strcmp(v, "0") != 0;
}

// Where the first pixel differs and how many do.
std::string difference(const host::RgbImage& want, const host::RgbImage& got) {
    // Sizes must agree before the pixel loop, which uses one offset for both buffers.
    if (want.width != got.width || want.height != got.height)
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", reference " +
               std::to_string(want.width) + "x" + std::to_string(want.height);
    long count = 0, first = -1;
    for (size_t i = 0; i + 2 < got.rgb.size(); i += 3)
        if (std::memcmp(&got.rgb[i], &want.rgb[i], 3) != 0) {
            if (first < 0) first = long(i / 3);
            ++count;
        }
    if (count == 0) return "";
    // The pixel number turns back into coordinates by the width: number 1283 in a picture 640 wide
    // is (3, 2).
    return std::to_string(count) + " pixels differ, the first at (" + std::to_string(first % got.width) + ", " +
           std::to_string(first / got.width) + ")";
}

}  // namespace

testing::AssertionResult matches_reference(const host::RgbImage& picture, const std::string& name) {
    namespace fs = std::filesystem;
    const std::string reference = std::string(TEST_DATA_DIR) + "/" + name + ".png";
    const std::string actual = std::string(TEST_DATA_DIR) + "/" + name + "-actual.png";
    std::string error;
    if (updating()) {
        fs::create_directories(fs::path(reference).parent_path());
        if (!host::write_png(reference, picture, &error)) return testing::AssertionFailure() << error;
        fs::remove(actual);
        std::printf("rewrote %s\n", reference.c_str());
        return testing::AssertionSuccess();
    }
    host::RgbImage want;
    std::string what;
    // An unreadable reference is handled like a mismatch, so the picture is still written out for
    // inspection.
    if (!host::read_png(reference, &want, &error)) what = "no reference (" + error + ")";
    else what = difference(want, picture);
    if (what.empty()) {
        std::error_code ec;
        // The error_code form does not throw, so a leftover picture that cannot be removed does
        // not fail a match.
        fs::remove(actual, ec);
        return testing::AssertionSuccess();
    }
    fs::create_directories(fs::path(actual).parent_path());
    // A failed write is added to the message, which keeps the difference itself in view.
    if (!host::write_png(actual, picture, &error)) what += "; cannot write the picture: " + error;
    return testing::AssertionFailure() << name << ": " << what << "\n  reference: " << reference
                                       << "\n  actual:    " << actual << "\n  (" << kUpdateReferences
                                       << "=1 rewrites the reference)";
}

testing::AssertionResult png_matches_reference(const std::string& png, const std::string& name) {
    host::RgbImage picture;
    std::string error;
    if (!host::read_png(png, &picture, &error)) return testing::AssertionFailure() << name << ": " << error;
    return matches_reference(picture, name);
}

}  // namespace testsupport
