// A TrueType face opened through FreeType, released with its library.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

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
};

}  // namespace gamekit
