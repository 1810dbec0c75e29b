// SPDX-License-Identifier: GPL-2.0-or-later
// Conversion between the text encodings the system meets: the DOS code
// pages of its texts and fonts (932, Shift_JIS as DOS/V has it; 950, Big5)
// and Unicode (UTF-8, UTF-32 little-endian).
#pragma once
#include <memory>
#include <string>

namespace platform {

enum class Encoding {
    kUtf8,
    kUtf32le,
    kCp932,
    kBig5
};

class TextConverter {
public:
    TextConverter(Encoding from, Encoding to);
    ~TextConverter();
    TextConverter(const TextConverter&) = delete;
    TextConverter& operator=(const TextConverter&) = delete;

    // Whether the system has this conversion.
    bool ok() const;
    // Converts one whole piece of text; false when any of it has no
    // conversion (or is cut short).
    bool convert(const std::string& in, std::string* out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
