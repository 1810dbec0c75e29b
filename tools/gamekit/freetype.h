// SPDX-License-Identifier: GPL-2.0-or-later
// TrueType text through FreeType: a face released with its library, and
// UTF-8 text split into characters.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <utility>
#include <vector>

namespace gamekit {

class FtFace {
public:
    FtFace() = default;
    ~FtFace();
    FtFace(const FtFace&) = delete;
    FtFace& operator=(const FtFace&) = delete;

    // Opens face `index` of `path`; with index -1, of a collection the first
    // face whose family name ends in `prefer_suffix` (else face 0).
    bool open(const std::string& path, long index, const char* prefer_suffix, std::string* error);
    FT_Face face() const { return face_; }

private:
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
    // The font file, read whole: FreeType opens files by the C library's
    // narrow names, which on Windows are not UTF-8.
    std::vector<FT_Byte> bytes_;
};

// Splits UTF-8 into (code point, its bytes); false (and the byte offset of
// the fault in *bad_at) for malformed text.
bool utf8_chars(const std::string& s, std::vector<std::pair<char32_t, std::string>>* out, size_t* bad_at);

}  // namespace gamekit
