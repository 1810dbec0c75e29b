// The demo data folder: made of parts, each writing its own files.
#pragma once
#include <string>
#include <vector>

#include "gamekit/r16.h"

namespace gamekit {

struct DemoPart {
    const char* name;
    // Writes the part's files into `dir` (each one atomically).
    bool (*write)(const std::string& dir, std::string* error);
};

const std::vector<DemoPart>& demo_parts();

// The set-up program's background, painted (the INSTALL.R16 of the demo).
bool paint_setup_picture(IndexedPicture* pic, std::string* error);

// The opening's pictures (".gra" files), painted.
bool write_opening_pictures(const std::string& dir, std::string* error);

// The texts the set-up program draws in 24x24 Big5 glyphs.
extern const char* const kSetupBig5Text;

}  // namespace gamekit
