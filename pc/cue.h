// SPDX-License-Identifier: GPL-2.0-or-later
// A CD described by a CUE sheet and its track files: the table of contents
// (track starts, types, lead-out) in CD frames of 1/75 s counted from the
// first file's start (HSG addressing: frame 0 is Red Book 00:02:00), and the
// disc's audio as 44.1 kHz stereo samples, 588 to a frame.
//
// Sheet lines: FILE "name" WAVE|AIFF|MP3|BINARY|MOTOROLA, TRACK nn
// AUDIO|MODE1/2048|MODE1/2352, INDEX nn mm:ss:ff, PREGAP and POSTGAP
// mm:ss:ff, and the descriptive lines (REM, TITLE, PERFORMER, FLAGS, ISRC,
// CATALOG, ...), which are skipped; a UTF-8 byte order mark, CR LF or LF.
// A track's INDEX 00 may lie in the FILE before its INDEX 01, as rippers
// that append each gap to the track before write it. WAVE, AIFF and MP3
// files (and the type words FLAC, OGG, VORBIS, OPUS) are anything
// libsndfile decodes (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3), at any
// rate, mono or stereo; BINARY files hold raw sectors (audio as 16-bit
// little-endian stereo at 44.1 kHz, MOTOROLA big-endian). Names are
// relative to the sheet's folder and found without regard to case; they
// never reach outside it (no absolute paths, no ".." above it, no links
// that lead out), and only regular files are tracks. A track file is
// checked again each time it is opened for decoding, and only a few
// seconds of it around the play position are held decoded.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pc {

constexpr int kFramesPerSecond = 75;   // CD frames (sectors) a second
constexpr int kSamplesPerFrame = 588;  // 44100 / 75
constexpr int64_t kHsgBias = 150;      // Red Book 00:02:00 is HSG frame 0

struct CueTrack {
    int number = 0;
    bool audio = true;
    int64_t start = 0;   // HSG frame of INDEX 01
    int64_t frames = 0;  // to the next track's start, or the lead-out
};

class TrackFile;

class Disc {
public:
    ~Disc();
    const std::vector<CueTrack>& tracks() const { return tracks_; }
    int64_t leadout() const { return leadout_; }
    // The track that HSG frame `f` belongs to, or null outside the tracks.
    const CueTrack* track_at(int64_t f) const;
    // Adds the disc's audio at samples [first, first + n) (sample 0 is the
    // start of HSG frame 0) into interleaved stereo `out`, full scale +-1.
    // Data tracks, gaps and anything off the disc are silent.
    void mix(int64_t first, int n, float* out);
    // Told once about a track file that no longer fits the table of contents
    // (it then plays as silence) or holds less audio than it gave (what is
    // there plays, then silence).
    std::function<void(const std::string&)> note;

private:
    friend class CueReader;
    // A stretch of the disc: file frames of one track, or inserted silence.
    struct Span {
        int64_t disc_start = 0, frames = 0;
        TrackFile* file = nullptr;  // null: silence
        int64_t file_frame = 0;
        bool audio = false;
    };
    std::vector<CueTrack> tracks_;
    int64_t leadout_ = 0;
    std::vector<Span> spans_;
    std::vector<std::unique_ptr<TrackFile>> files_;
    uint64_t use_clock_ = 0;
};

// Reads a CUE sheet and opens its track files (audio is decoded later, as
// it is played). Null and "sheet.cue:LINE: what" in *error on a bad sheet
// or a track file that cannot be used.
std::unique_ptr<Disc> load_cue(const std::string& path, std::string* error);

}  // namespace pc
