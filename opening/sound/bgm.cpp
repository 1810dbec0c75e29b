// SPDX-License-Identifier: GPL-2.0-or-later
// BGM: music by number as CD tracks, sound effects by number through the
// batch file SND_DRV.BAT, and the device code from GAME.INI.
#include <cstdio>

#include "opening/memory/memory.h"
#include "opening/sound/sound.h"

namespace opening {

int16_t MusicType = 0;

// The values above as the program is loaded.
void reset_bgm() { fresh(MusicType); }

// clang-format off
const int16_t music_cdrom[kMusicCount] = {
    1,  11, 11, 2,  3,  11, 4,  5,  6,  7,   // 0-9
    8,  11, 11, 11, 9,  10, 11, 12, 13, 11,  // 10-19
    14, 11, 15, 11, 16, 17, 18, 19, 20, 21,  // 20-29
    11, 11, 22, 23, 11, 24, 25, 26, 27, 14,  // 30-39
};
// clang-format on

const char* const SND_list[kSndCount] = {"SND1.WAV", "SND2.WAV", "SND3.WAV", "SND4.WAV", nullptr};

// Word 0 of GAME.INI is the device code; no file means no sound device.
void fnReadGameAudioConfig() {
    dos::FILE* f = dos::fopen("GAME.INI", "rb");
    if (!f) {
        MusicType = 0;
        return;
    }
    uint8_t word[2];
    if (dos::fread(word, 1, 2, f) == 2) MusicType = int16_t(word[0] | word[1] << 8);
    dos::fclose(f);
}

// The request buffers of the CD service belong to this program's data area.
void bgm_init() { cdrom_reset(); }

void bgm(int16_t n) {
    if (n < 0 || n >= kMusicCount) return;
    fnCdRomPlayCdMusic(music_cdrom[n]);
}

void bgm_end() { fnCdRomStopPlayMusic(); }

// Effects play only where there is a Sound Blaster (device codes 3 and 5).
void snd(int8_t n) {
    if (MusicType != 3 && MusicType != 5) return;
    if (n < 0 || n >= kSndCount || !SND_list[n]) return;
    char command[64];
    std::snprintf(command, sizeof command, "command nul /c SND_DRV.BAT %s /msg", SND_list[n]);
    process_call(command);
}

void fnLoopMusic() { fnCdRomLoopPlayMusic(); }

}  // namespace opening
