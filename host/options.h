// SPDX-License-Identifier: GPL-2.0-or-later
// The command-line options shared by every program, and the TIME values
// they and input scripts use.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "host/frame_scaler.h"
#include "host/settings.h"
#include "pc/machine.h"

namespace host {

constexpr const char* kVersion = "0.1.0";

// `s`: "1500ms", "2.5s" or a bare number of milliseconds; false if malformed,
// negative or beyond a day.
bool parse_time(std::string_view s, pc::Nanos* out);
// "2.5 s" style text for messages.
std::string format_seconds(pc::Nanos t);

struct Shot {
    pc::Nanos at = 0;
    std::string file;
};

struct Options {
    std::string data_dir = ".";
    bool data_given = false;  // without --data the game folder is searched for
    std::string drive_b;
    bool headless = false;
    bool realtime = false;
    std::string input;
    std::vector<Shot> shots;
    std::string record;    // .gif, or .webm/.mp4 with sound
    int record_scale = 2;  // video recordings: pixels scaled by this whole factor
    bool record_scale_given = false;
    std::string report;
    std::string cd;     // CUE sheet of the disc in the CD-ROM drive
    std::string audio;  // WAV file of the sound output
    pc::Nanos limit = 600 * pc::kSecond;
    bool limit_given = false;
    bool mouse = true;
    unsigned mem_kb = 560;
    // The window: the settings file's values, unless given here for this run.
    WindowSettings window;
    bool scale_given = false, fullscreen_given = false, scaling_given = false;
    Aspect aspect = Aspect::FourThree;  // of the 640 x 400 text screen
    bool verbose = false;               // every machine note, also after the window was closed
    bool help = false;
    bool version = false;
    std::vector<std::string> dos_args;
};

// Parses argv[1..]. On a bad option or value: false and the message in *error.
bool parse_options(const std::vector<std::string>& args, Options* out, std::string* error);
// The --help text: the program's purpose and DOS options, the host options,
// the host keys and where the settings file is.
std::string usage(const std::string& program, const std::string& purpose = "", const std::string& dos_options = "",
                  const std::string& settings_file = "");

// Checks before anything runs: the folders can be read, output files can be
// created where they are asked for. False and a message otherwise.
bool check_paths(const Options& o, std::string* error);
// One output file (`what` names it in the message).
bool check_output_file(const std::string& file, const char* what, std::string* error);

// An output of the run and what it is ("the report", "the screenshot
// keys.txt:3").
struct OutputFile {
    std::string what, path;
};
// The outputs the options ask for.
std::vector<OutputFile> option_outputs(const Options& o);
// A file and what it is, for messages ("the input script").
struct NamedPath {
    std::string path, what;
};
// What a writer's outputs are checked against: the files it reads (every
// file below `folders`, which DOS sees, and the single `files`) and the files
// it will write itself (`planned`).
struct ClashSources {
    std::vector<NamedPath> folders, files, planned;
};
// The rule for every writer: no output may be an input, another output or a
// file the writer makes itself. Files that exist are compared by device and
// inode (a link is followed), names that do not exist yet by the path they
// resolve to; in the folders DOS sees, names are compared without regard to
// case, and a name whose other spelling is there is that file. Devices and
// FIFOs are no clash. False and one line naming both otherwise.
bool check_outputs_against(const ClashSources& src, const std::vector<OutputFile>& outputs, std::string* error);
// The rule for a run: its inputs are the game folder's files, drive B:'s,
// the CUE sheet's folder's, the sheet itself and the input script; it writes
// `program_writes` (DOS names) in the game folder.
bool check_clashes(const Options& o, const std::vector<OutputFile>& outputs, std::string* error,
                   const std::vector<std::string>& program_writes = {});

}  // namespace host
