// SPDX-License-Identifier: GPL-2.0-or-later
#include "gamekit/freetype.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/host_files.h"

namespace gamekit {

namespace {

bool read_whole(const std::string& path, std::vector<FT_Byte>* out) {
    std::ifstream in(platform::utf8_path(path), std::ios::binary);
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.good() || in.eof();
}

}  // namespace

// Keeps one open font face together with the FreeType library it came from, and separately decodes
// UTF-8 into code points paired with their bytes. The first open starts the library; later ones
// reuse it and replace the face. The face must go before the library, since FT_Done_FreeType also
// destroys faces still open.
FtFace::~FtFace() {
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
}

bool FtFace::open(const std::string& path, long index, const char* prefer_suffix, std::string* error) {
    if (!lib_ && FT_Init_FreeType(&lib_)) {
        *error = "cannot start FreeType";
        return false;
    }
    if (face_) FT_Done_Face(face_), face_ = nullptr;
    if (!read_whole(path, &bytes_)) {
        *error = "cannot read the font " + path + ": " + std::strerror(errno);
        return false;
    }
    auto open_face = [this](long i, FT_Face* f) {
        return FT_New_Memory_Face(lib_, bytes_.data(), FT_Long(bytes_.size()), i, f) == 0;
    };
    if (!open_face(index < 0 ? 0 : index, &face_)) {
        face_ = nullptr;
        *error = "FreeType cannot open the font " + path;
        return false;
    }
    if (index >= 0 || !prefer_suffix) return true;
    const size_t want = std::strlen(prefer_suffix);
    for (long i = 0; i < face_->num_faces; ++i) {
        FT_Face f;
        if (!open_face(i, &f)) continue;
        const char* fam = f->family_name ? f->family_name : "";
        size_t n = std::strlen(fam);
        if (n >= want && !std::strcmp(fam + n - want, prefer_suffix)) {
            FT_Done_Face(face_);
            face_ = f;
            return true;
        }
        FT_Done_Face(f);
    }
    return true;
}

bool utf8_chars(const std::string& s, std::vector<std::pair<char32_t, std::string>>* out, size_t* bad_at) {
    for (size_t i = 0; i < s.size();) {
        uint8_t b = uint8_t(s[i]);
        // clang-format off
        size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        // clang-format on
        if (!n || i + n > s.size()) return *bad_at = i, false;
        // The mask drops the lead byte's length marker: for n = 3, 0x7F >> 3 is 0x0F, so 0xE2
        // gives 2.
        char32_t cp = n == 1 ? b : b & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            uint8_t c = uint8_t(s[i + k]);
            if ((c >> 6) != 2) return *bad_at = i, false;
            cp = cp << 6 | (c & 0x3F);
        }
        out->emplace_back(cp, s.substr(i, n));
        i += n;
    }
    return true;
}

}  // namespace gamekit
