// SPDX-License-Identifier: GPL-2.0-or-later
// The demo data folder: made of parts, each writing its own files.
#pragma once
#include <string>
#include <vector>

#include "gamekit/r16.h"
#include "gamekit/synth.h"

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

// The demo's sound (demo_sound.cpp): SND_DRV.BAT, SND1.WAV-SND4.WAV and
// the game CD in cd/ (disc.cue with its track files).
bool write_sound_driver(const std::string& dir, std::string* error);
bool write_sound_effects(const std::string& dir, std::string* error);
bool write_demo_disc(const std::string& dir, std::string* error);

constexpr int kDemoDiscTracks = 28;  // track 1 data, 2-28 audio
constexpr int kDemoTuneTrack = 25;   // the opening music (music number 35)
constexpr int kDemoDiscRate = 22050;
constexpr int kEffectRate = 22050;
// The command interpreter's built-in sound player, which SND_DRV.BAT runs.
constexpr const char* kDemoSoundPlayer = "SNDPLAY.COM";
// The opening music, an effect (0-3) and a short track, as the demo writes them.
bool compose_opening_tune(synth::Mix* out, std::string* error);
synth::Mix compose_effect(int n);
synth::Mix compose_short_track(int track);

}  // namespace gamekit
