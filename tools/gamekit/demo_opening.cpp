// SPDX-License-Identifier: GPL-2.0-or-later
// The opening's pictures in the demo folder: the two scenes, the logo, the
// animation sheets and the cursor shapes, all Pi files in the one palette
// that the opening fades in from the logo.
#include "gamekit/command.h"
#include "gamekit/demo.h"
#include "gamekit/opening_art.h"
#include "gamekit/pi_codec.h"
#include "host/atomic_file.h"

namespace gamekit {

namespace {

bool write_pi(const std::string& dir, const std::string& name, const paint::Canvas& c, std::string* error) {
    PiPicture pic;
    pic.width = c.width;
    pic.height = c.height;
    pic.pixels = c.px;
    pic.palette = art::kPalette;
    const std::vector<uint8_t> file = encode_pi(pic);
    if (write_inside(dir, dir + "/" + name + ".gra", file.data(), file.size(), error)) return true;
    *error = name + ".gra: " + *error;
    return false;
}

}  // namespace

bool write_opening_pictures(const std::string& dir, std::string* error) {
    art::OpeningArt art;
    if (!art::paint_opening(&art, error)) return false;
    if (!write_pi(dir, "ROGOL2", art.logo, error) || !write_pi(dir, "0001_A", art.upper, error) ||
        !write_pi(dir, "0001_B", art.lower, error) || !write_pi(dir, "ms_cur", art.cursors, error))
        return false;
    for (size_t i = 0; i < art.sheets.size(); ++i)
        if (!write_pi(dir, art::kAnimPlaces[i].name, art.sheets[i], error)) return false;
    return true;
}

}  // namespace gamekit
