// SPDX-License-Identifier: GPL-2.0-or-later
// The demo's sound: the sound-effect batch file and its four effects, and a
// game CD (a CUE sheet with its track files) whose track 25 is the opening
// music. Everything is composed here and synthesised (see synth.h).
//
// GAME.INI stays device 0 (silent). The opening plays its music when the
// first word is 4 (Roland GS) or 5 and the disc is in the CD-ROM drive; the
// set-up program offers only 0 to 3, so write the word by hand and give the
// front end the disc:
//   printf '\4\0\0\0\0\0\0\0' > GAME.INI
//   opening --cd DEMO/cd/disc.cue ...   (DEMO: the demo folder)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "gamekit/command.h"
#include "gamekit/demo.h"
#include "gamekit/synth.h"
#include "host/atomic_file.h"
#include "platform/host_files.h"

namespace gamekit {

using namespace synth;

namespace {

bool write(const std::string& dir, const std::string& path, const std::vector<uint8_t>& data, std::string* error) {
    return write_inside(dir, path, data.data(), data.size(), error);
}

// ---- scores -------------------------------------------------------------------------

struct Note {
    double beat, len;
    int midi;  // -1: rest
};

// "C#5" -> 61; false for anything else.
bool parse_pitch(const std::string& s, int* midi) {
    static const int kClass[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (s.size() < 2 || s[0] < 'A' || s[0] > 'G') return false;
    int pc = kClass[s[0] - 'A'];
    size_t i = 1;
    if (s[i] == '#') ++pc, ++i;
    else if (s[i] == 'b') --pc, ++i;
    if (i + 1 != s.size() || s[i] < '0' || s[i] > '8') return false;
    *midi = 12 * (s[i] - '0' + 1) + pc;
    return true;
}

// Tokens "WHAT:BEATS" in bars of four beats separated by "|": `what` gets
// each token's text, start beat and length.
template <class F>
bool parse_bars(const char* text, F&& what, std::string* error) {
    std::istringstream in(text);
    std::string tok;
    double beat = 0, bar_start = 0;
    int bar = 1;
    auto close_bar = [&] {
        if (std::fabs(beat - bar_start - 4) > 1e-9) {
            *error = "score: bar " + std::to_string(bar) + " does not hold four beats";
            return false;
        }
        bar_start = beat, ++bar;
        return true;
    };
    while (in >> tok) {
        if (tok == "|") {
            if (!close_bar()) return false;
            continue;
        }
        size_t colon = tok.find(':');
        double len = colon == std::string::npos ? 0 : std::atof(tok.c_str() + colon + 1);
        if (len <= 0) {
            *error = "score: bad token " + tok;
            return false;
        }
        if (!what(tok.substr(0, colon), beat, len)) {
            *error = "score: bad token " + tok;
            return false;
        }
        beat += len;
    }
    return beat == bar_start || close_bar();  // a closing "|" is optional
}

bool parse_melody(const char* text, std::vector<Note>* out, std::string* error) {
    return parse_bars(
        text,
        [&](const std::string& s, double beat, double len) {
            int midi = -1;
            if (s != "r" && !parse_pitch(s, &midi)) return false;
            out->push_back({beat, len, midi});
            return true;
        },
        error);
}

struct Chord {
    double beat, len;
    int root;                // pitch class
    std::vector<int> tones;  // intervals above the root
};

bool parse_chords(const char* text, std::vector<Chord>* out, std::string* error) {
    return parse_bars(
        text,
        [&](const std::string& s, double beat, double len) {
            int midi;
            size_t n = s.size() > 1 && (s[1] == '#' || s[1] == 'b') ? 2 : 1;
            if (!parse_pitch(s.substr(0, n) + "4", &midi)) return false;
            const std::string q = s.substr(n);
            std::vector<int> tones = q.empty()     ? std::vector<int>{0, 4, 7}
                                     : q == "m"    ? std::vector<int>{0, 3, 7}
                                     : q == "sus4" ? std::vector<int>{0, 5, 7}
                                     : q == "7"    ? std::vector<int>{0, 4, 7, 10}
                                     : q == "m7"   ? std::vector<int>{0, 3, 7, 10}
                                                   : std::vector<int>{};
            if (tones.empty()) return false;
            out->push_back({beat, len, midi % 12, tones});
            return true;
        },
        error);
}

// A chord tone of `c` placed in [low, low + 12).
int voiced(const Chord& c, size_t k, int low) {
    int v = c.root + c.tones[k % c.tones.size()];
    while (v < low) v += 12;
    while (v >= low + 12) v -= 12;
    return v;
}

const Chord& chord_at(const std::vector<Chord>& cs, double beat) {
    for (const Chord& c : cs)
        if (beat < c.beat + c.len - 1e-9) return c;
    return cs.back();
}

// The highest chord tone at least a minor third below `midi`: a second voice.
int harmony_below(const Chord& c, int midi) {
    for (int v = midi - 3; v > midi - 12; --v)
        for (int t : c.tones)
            if ((v - c.root - t) % 12 == 0) return v;
    return midi - 12;
}

// ---- instruments ----------------------------------------------------------------------

FmPatch lead_patch() {
    FmPatch p;
    p.ratio = 1.f, p.index = 2.4f, p.index_end = 1.1f, p.index_time = 0.25f, p.feedback = 0.25f;
    p.env = {0.015f, 0.25f, 0.72f, 0.2f};
    p.vibrato_hz = 5.5f, p.vibrato_depth = 0.005f, p.vibrato_delay = 0.3f;
    p.detune_cents = 7.f;
    return p;
}

FmPatch brass_patch() {
    FmPatch p;
    p.ratio = 1.f, p.index = 0.6f, p.index_end = 2.6f, p.index_time = 0.09f, p.feedback = 0.1f;
    p.env = {0.04f, 0.2f, 0.8f, 0.25f};
    p.detune_cents = 5.f;
    return p;
}

FmPatch bass_patch() {
    FmPatch p;
    p.ratio = 1.f, p.index = 3.2f, p.index_end = 0.9f, p.index_time = 0.08f, p.feedback = 0.3f;
    p.env = {0.004f, 0.18f, 0.55f, 0.06f};
    return p;
}

FmPatch bell_patch(float ratio = 2.f) {
    FmPatch p;
    p.ratio = ratio, p.index = 2.8f, p.index_end = 0.2f, p.index_time = 0.12f;
    p.env = {0.002f, 0.35f, 0.f, 0.1f};
    return p;
}

AdditivePatch pad_patch() {
    AdditivePatch p;
    for (int k = 1; k <= 12; ++k) p.harmonics.push_back(1.f / float(k));
    p.voices = 3, p.spread_cents = 9.f, p.cutoff = 1600.f;
    p.env = {0.3f, 0.5f, 0.75f, 0.7f};
    return p;
}

// ---- the opening music --------------------------------------------------------------

constexpr double kTempo = 132;  // beats a minute
constexpr int kTuneBars = 20;
// The last chord rings on and the track runs on past it, so that it lasts
// over a second longer than the opening's 39.5 s: the CD loop never starts
// the tune again while the opening still plays.
constexpr double kFinalChordBeats = 9;
constexpr double kTuneSeconds = 41.0;

// Intro (1-2), theme (3-10), a rising second half (11-18), ending (19-20).
const char* const kTuneChords =
    "Am:4 | F:2 E:2 | Am:4 | F:4 | C:4 | G:4 | Am:4 | F:4 | Dm:4 | E:4 |"
    " F:4 | G:4 | Em:4 | Am:4 | Dm:4 | G:4 | C:4 | E:4 | F:2 G:2 | A:4 |";
const char* const kTuneMelody =
    "r:4 | r:3 E4:.5 G#4:.5 |"
    " A4:1 C5:1 E5:2 | F5:1.5 E5:.5 D5:1 C5:1 | E5:2 G5:1 E5:1 | D5:3 B4:1 |"
    " A4:1 C5:1 E5:1 A5:1 | A5:1.5 G5:.5 F5:1 A5:1 | F5:1 E5:1 D5:1 F5:1 | E5:2 G#5:1 B5:1 |"
    " C6:1.5 A5:.5 F5:2 | D6:1.5 B5:.5 G5:2 | E5:1 G5:1 B5:1 E6:1 | C6:3 A5:1 |"
    " D6:1 C6:1 A5:1 F5:1 | G5:1.5 A5:.5 B5:1 D6:1 | E6:2 D6:1 C6:1 | B5:2 G#5:2 |"
    " A5:1 C6:1 B5:1 D6:1 | C#6:4 |";

struct Tune {
    Mix& m;
    double beat_s = 60.0 / kTempo;
    double at(int bar, double beat) const { return ((bar - 1) * 4 + beat) * beat_s; }
};

void tune_drums(Tune& t) {
    Mix& m = t.m;
    hat(m, t.at(1, 0), false, 0.05f);
    for (int bar = 1; bar <= kTuneBars - 1; ++bar) {
        const bool full = bar >= 3;
        for (int e = 0; e < 8; ++e) {  // eighth-note hats, the off-beats louder
            if (bar == 2 && e >= 6) break;
            bool open = full && e == 7 && bar % 2 == 0;
            hat(m, t.at(bar, e * 0.5), open, (e % 2 ? 0.13f : 0.08f) * (full ? 1.f : 0.7f), 0.3f);
        }
        kick(m, t.at(bar, 0), 0.6f);
        if (bar >= 2) kick(m, t.at(bar, 2), 0.5f);
        if (full) {
            kick(m, t.at(bar, 2.5), 0.38f);
            snare(m, t.at(bar, 1), 0.42f, -0.1f);
            if (bar != 10) snare(m, t.at(bar, 3), 0.42f, -0.1f);
        }
    }
    // Fills into each section: toms after the intro and before the ending, a snare roll into the second half.
    for (int k = 0; k < 4; ++k) {
        tom(m, t.at(2, 3 + k * 0.25), 220 - 30 * k, 0.5f, 0.4f - 0.25f * k);
        snare(m, t.at(10, 3 + k * 0.25), 0.3f + 0.08f * k, 0.f);
        tom(m, t.at(18, 3 + k * 0.25), 210 - 35 * k, 0.5f, 0.4f - 0.25f * k);
    }
    for (int bar : {3, 11, 19}) crash(m, t.at(bar, 0), 0.22f, bar == 11 ? -0.4f : 0.4f);
    crash(m, t.at(20, 0), 0.28f, 0.f);
    kick(m, t.at(20, 0), 0.7f);
}

void tune_bass(Tune& t, const std::vector<Chord>& chords) {
    const FmPatch p = bass_patch();
    for (const Chord& c : chords) {
        const int bar = int(c.beat / 4) + 1;
        const int root = 40 + (c.root - 4 + 12) % 12;  // E2 to D#3
        if (bar <= 2 || bar == kTuneBars) {
            fm_note(t.m, c.beat * t.beat_s, (bar == kTuneBars ? kFinalChordBeats - 1 : c.len * 0.95) * t.beat_s,
                    midi_hz(root), p, 0.4f, 0);
            continue;
        }
        for (double b = 0; b < c.len - 1e-9; b += 0.5) {  // octave-bouncing eighths
            int note = root + (int(b * 2) % 2 ? 12 : 0);
            fm_note(t.m, (c.beat + b) * t.beat_s, 0.4 * t.beat_s, midi_hz(note), p, 0.34f, 0);
        }
    }
}

void tune_harmony(Tune& t, const std::vector<Chord>& chords) {
    const AdditivePatch pad = pad_patch();
    const FmPatch bell = bell_patch();
    for (const Chord& c : chords) {
        const int bar = int(c.beat / 4) + 1;
        const double held = (bar == kTuneBars ? kFinalChordBeats : c.len) * t.beat_s;
        for (size_t k = 0; k < 3; ++k)
            additive_note(t.m, c.beat * t.beat_s, held, midi_hz(voiced(c, k, 55)), pad, 0.11f, float(k) * 0.5f - 0.5f);
        if (bar == kTuneBars) continue;
        // Arpeggio: sixteenths in the intro and the second half, eighths in the theme.
        const double step = (bar <= 2 || bar >= 11) ? 0.25 : 0.5;
        int up[4];  // the triad from E4 upwards, lowest first, and its lowest note an octave up
        for (int k = 0; k < 3; ++k) up[k] = voiced(c, size_t(k), 64);
        std::sort(up, up + 3);
        up[3] = up[0] + 12;
        static const int kOrder[] = {0, 1, 2, 3, 2, 1};
        int i = 0;
        for (double b = 0; b < c.len - 1e-9; b += step, ++i) {
            int note = up[kOrder[i % 6]];
            float pan = (i % 2) ? 0.55f : -0.55f;
            fm_note(t.m, (c.beat + b) * t.beat_s, step * 0.8 * t.beat_s, midi_hz(note), bell,
                    step < 0.5 ? 0.09f : 0.07f, pan);
        }
    }
}

void tune_melody(Tune& t, const std::vector<Note>& melody, const std::vector<Chord>& chords) {
    const FmPatch lead = lead_patch(), brass = brass_patch();
    for (const Note& n : melody) {
        if (n.midi < 0) continue;
        const int bar = int(n.beat / 4) + 1;
        const double held = (bar == kTuneBars ? kFinalChordBeats : n.len * 0.92) * t.beat_s;
        fm_note(t.m, n.beat * t.beat_s, held, midi_hz(n.midi), lead, 0.4f, 0.05f);
        if (bar >= 11)  // the second half gets a brass second voice
            fm_note(t.m, n.beat * t.beat_s, held, midi_hz(harmony_below(chord_at(chords, n.beat), n.midi)), brass,
                    0.17f, -0.3f);
    }
}

// ---- short tracks ---------------------------------------------------------------------

// A two-bar jingle: a motif over a short progression, its key, tempo and
// instrument from the track number.
void jingle(Mix& m, int track) {
    // clang-format off
    static const char* const kMotifs[] = {
        "0:.5 2:.5 4:1 7:2", "7:.5 4:.5 2:.5 0:.5 4:2", "0:1 4:.5 7:.5 9:1 7:1", "4:.5 5:.5 7:1 11:1 12:1",
        "0:.5 7:.5 4:.5 7:.5 12:2", "2:1 4:1 5:.5 7:.5 12:1",
    };
    // clang-format on
    static const int kMajor[] = {0, 2, 4, 5, 7, 9, 11, 12, 14, 16};
    const int key = 57 + (track * 5) % 12;  // A3 up through the circle of fourths
    const double beat = 60.0 / (112 + (track * 7) % 40);
    const FmPatch voices[] = {lead_patch(), brass_patch(), bell_patch(3.5f)};
    const FmPatch& lead = voices[track % 3];
    std::istringstream in(kMotifs[track % 6]);
    std::string tok;
    double b = 0;
    while (in >> tok) {
        int step = std::atoi(tok.c_str());
        double len = std::atof(tok.c_str() + tok.find(':') + 1);
        int idx = 0;
        while (idx < 9 && step > kMajor[idx]) ++idx;
        fm_note(m, b * beat, len * 0.9 * beat, midi_hz(key + 12 + kMajor[idx]), lead, 0.3f, 0.1f);
        b += len;
    }
    const AdditivePatch pad = pad_patch();
    const int chords[][3] = {{0, 4, 7}, {5, 9, 12}, {7, 11, 14}, {0, 4, 7}};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 3; ++k)
            additive_note(m, c * 1.0 * beat, (c == 3 ? 2.0 : 0.95) * beat, midi_hz(key + chords[c][k]), pad, 0.09f,
                          float(k - 1) * 0.4f);
    const FmPatch bass = bass_patch();
    for (int c = 0; c < 4; ++c) fm_note(m, c * beat, 0.8 * beat, midi_hz(key - 12 + chords[c][0]), bass, 0.35f, 0);
    kick(m, 0, 0.6f);
    hat(m, 3 * beat, true, 0.12f, 0.3f);
    reverb(m, 0.6f, 0.4f, 0.25f);
    finish(m, 0.7f, 0.3);
}

// ---- the disc ---------------------------------------------------------------------------

constexpr int kDataSectors = 75;  // one second of data track

std::string track_file(int track) {
    char name[16];
    std::snprintf(name, sizeof name, track == 1 ? "TRACK%02d.BIN" : "TRACK%02d.FLAC", track);
    return name;
}

std::string cue_sheet() {
    std::string s =
        "REM ASTRAL WINGS demo disc: track 1 data, the rest audio\r\n"
        "TITLE \"ASTRAL WINGS\"\r\n";
    for (int t = 1; t <= kDemoDiscTracks; ++t) {
        char line[160];
        std::snprintf(line, sizeof line, "FILE \"%s\" %s\r\n  TRACK %02d %s\r\n%s    INDEX 01 00:00:00\r\n",
                      track_file(t).c_str(), t == 1 ? "BINARY" : "WAVE", t, t == 1 ? "MODE1/2048" : "AUDIO",
                      t == 2 ? "    PREGAP 00:02:00\r\n" : "");
        s += line;
    }
    return s;
}

// A data track that holds only a volume name.
std::vector<uint8_t> data_track() {
    std::vector<uint8_t> d(size_t(kDataSectors) * 2048, 0);
    const char label[] = "ASTRAL WINGS DEMO DISC";
    std::memcpy(&d[16 * 2048], label, sizeof label - 1);
    return d;
}

}  // namespace

// ---- what the demo and the tests use --------------------------------------------------

bool compose_opening_tune(Mix* out, std::string* error) {
    std::vector<Chord> chords;
    std::vector<Note> melody;
    if (!parse_chords(kTuneChords, &chords, error) || !parse_melody(kTuneMelody, &melody, error)) return false;
    Mix m(kDemoDiscRate, kTuneSeconds);
    Tune t{m};
    tune_drums(t);
    tune_bass(t, chords);
    tune_harmony(t, chords);
    tune_melody(t, melody, chords);
    reverb(m, 0.7f, 0.35f, 0.15f);
    finish(m, 0.89f, 1.5);
    *out = std::move(m);
    return true;
}

Mix compose_short_track(int track) {
    Mix m(kDemoDiscRate, 2.8);
    jingle(m, track);
    return m;
}

Mix compose_effect(int n) {
    // clang-format off
    Mix m(kEffectRate, n == 3 ? 1.6 : n == 2 ? 0.12 : n == 1 ? 0.7 : 1.1);
    // clang-format on
    switch (n) {
        case 0: {  // a chime: two bell notes
            FmPatch p = bell_patch(3.5f);
            p.env = {0.002f, 0.8f, 0.f, 0.2f};
            p.index_time = 0.3f;
            fm_note(m, 0, 0.5, midi_hz(88), p, 0.6f, 0);
            fm_note(m, 0.12, 0.7, midi_hz(95), p, 0.5f, 0);
            reverb(m, 0.5f, 0.3f, 0.3f);
            break;
        }
        case 1:  // a whoosh: noise swept up and back
            swept_noise(m, 0, 0.65, 300, 3800, 1.f, 77);
            break;
        case 2: {  // a click
            FmPatch p = bell_patch(1.5f);
            p.env = {0.0005f, 0.02f, 0.f, 0.01f};
            fm_note(m, 0, 0.02, 1800, p, 0.8f, 0);
            hat(m, 0, false, 0.5f);
            break;
        }
        default: {  // a fanfare sting: brass triplet up to a held chord
            const FmPatch p = brass_patch();
            const int rise[] = {67, 72, 76};
            for (int k = 0; k < 3; ++k) fm_note(m, k * 0.11, 0.09, midi_hz(rise[k]), p, 0.4f, 0);
            for (int v : {72, 76, 79, 84}) fm_note(m, 0.33, 0.8, midi_hz(v), p, 0.3f, 0);
            fm_note(m, 0.33, 0.8, midi_hz(48), bass_patch(), 0.4f, 0);
            crash(m, 0.33, 0.2f, 0);
            reverb(m, 0.5f, 0.3f, 0.25f);
            break;
        }
    }
    finish(m, 0.8f, 0.05);
    return m;
}

bool write_sound_driver(const std::string& dir, std::string* error) {
    const std::string bat =
        std::string("@ECHO OFF\r\nREM Plays the sound file named first.\r\n") + kDemoSoundPlayer + " %1\r\n";
    return write(dir, dir + "/SND_DRV.BAT", std::vector<uint8_t>(bat.begin(), bat.end()), error);
}

bool write_sound_effects(const std::string& dir, std::string* error) {
    for (int n = 0; n < 4; ++n) {
        std::vector<uint8_t> wav;
        if (!encode(compose_effect(n), Format::Wav, 1, &wav, error) ||
            !write(dir, dir + "/SND" + std::to_string(n + 1) + ".WAV", wav, error))
            return false;
    }
    return true;
}

bool write_demo_disc(const std::string& dir, std::string* error) {
    const std::string cd = dir + "/cd";
    std::error_code ec;
    std::filesystem::create_directories(platform::utf8_path(cd), ec);
    if (ec) {
        *error = "cannot create " + cd + ": " + ec.message();
        return false;
    }
    if (!write(dir, cd + "/" + track_file(1), data_track(), error)) return false;
    for (int t = 2; t <= kDemoDiscTracks; ++t) {
        Mix m(kDemoDiscRate, 0);
        if (t == kDemoTuneTrack) {
            if (!compose_opening_tune(&m, error)) return false;
        } else {
            m = compose_short_track(t);
        }
        std::vector<uint8_t> flac;
        if (!encode(m, Format::Flac, t == kDemoTuneTrack ? 2 : 1, &flac, error) ||
            !write(dir, cd + "/" + track_file(t), flac, error))
            return false;
    }
    const std::string sheet = cue_sheet();
    return write(dir, cd + "/disc.cue", std::vector<uint8_t>(sheet.begin(), sheet.end()), error);
}

}  // namespace gamekit
