// SPDX-License-Identifier: GPL-2.0-or-later
// ETC: the library's start-up and shutdown, whole-file loads, and the
// picture load that asks for a missing floppy disk.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "opening/core/core.h"
#include "opening/file/file.h"
#include "opening/graphics/graphics.h"
#include "opening/image/image.h"
#include "opening/input/input.h"
#include "opening/memory/memory.h"
#include "opening/sound/sound.h"
#include "opening/text/text.h"

namespace opening {

int16_t megdos;
char f_buf[96];

// The values above as the program is loaded.
void reset_etc() { fresh(megdos, f_buf); }

namespace {

// The colours of console text on the graphics screen: index 7 on index 0.
constexpr int kPromptInk = 7, kPromptPaper = 0;

// Run-time start-up state of one run of the program.
void reset_state() {
    megdos = 0;
    std::memset(f_buf, 0, sizeof f_buf);
}

}  // namespace

int16_t syslib_init() {
    OpenFontFile();
    dos::atexit(CloseFontFile);
    gInit();
    dos::srand(unsigned(dos::time(nullptr)));
    pc98key(3);
    std::fill(std::begin(mem_tbl), std::end(mem_tbl), MBH{});
    std::fill(std::begin(Vram_memtbl), std::end(Vram_memtbl), MBH{});
    memblk_cnt = 0;
    Vram_blkcnt = 0;
    char name[16] = "quen.fnt";
    std::memset(f_buf, 0, sizeof f_buf);
    make_path(name, f_buf);
    ankfont = fread_block(f_buf);
    return 0;
}

int16_t syslib_end() {
    gEnd();
    // Keys pressed during the opening never reach the next program.
    for (;;) {
        dos::REGS r{};
        r.h.ah = 0x01;
        dos::int86(0x16, &r, &r);
        if (r.x.flags & dos::FLAG_ZERO) break;
        r.h.ah = 0x00;
        dos::int86(0x16, &r, &r);
    }
    FarfreeAll();
    return 0;
}

int16_t initial_load() {
    char name[128] = "file.com";
    char path[128] = {};
    make_path(name, path);
    File_PathTbl = fread_block(path);
    return 0;
}

int16_t cold_start() {
    int16_t sum = syslib_init();
    sum = int16_t(sum + screen_init());
    mouse_init();
    timer_init();
    // From here on every exit unhooks the timer, also a fatal error before
    // sys_end is registered; a second timer_end only repeats the restoring.
    dos::atexit(timer_end);
    bgm_init();
    // The device chosen in the set-up program, and the CD, so that a device
    // with CD music (4 or 5) plays it; without GAME.INI or a disc the
    // opening plays silently.
    fnReadGameAudioConfig();
    fnCdRomInitialize();
    sum = int16_t(sum + initial_load());
    return sum;
}

void sys_end() {
    timer_end();
    mouse_off();
    bgm_end();
    gSetupPal(&ROGO_V, -1);
    screen_end();
    syslib_end();
}

FarPtr fread_block(const char* f_name) {
    dos::find_t rec{};
    uint32_t size = gFindFirst(f_name, &rec, 0);
    FarPtr block = Farmalloc(size);
    gLoad(f_name, block, size, nullptr);
    return block;
}

void gGLoad(GBH* pgbh, const char* path, int opflg, FarPtr cbuf, const char*) {
    for (;;) {
        int8_t err = gGraLoad(pgbh, path, opflg, cbuf, nullptr);
        if (err == 0) return;
        gPalAll(&Pi_VRAM_header);
        // That palette may still be all black: the prompt's own two colours
        // are shown white on black while it waits, and put back after.
        Palette(kPromptInk, 0x0FFF);
        Palette(kPromptPaper, 0x0000);
        char label[2] = {char(err), 0};
        // "%s ﾃﾞｨｽｸ を Bﾄﾞﾗｲﾌﾞ にセットしてください" in Shift_JIS: put disk %s into drive B.
        dos::fprintf(dos::std_err(),
                     "%s \xC3\xDE\xA8\xBD\xB8 \x82\xF0 B\xC4\xDE\xD7\xB2\xCC\xDE \x82\xC9\x83\x5A\x83\x62\x83\x67"
                     "\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2",
                     label);
        mouse_pause();
        Palette(kPromptInk, pal_bak[kPromptInk]);
        Palette(kPromptPaper, pal_bak[kPromptPaper]);
    }
}

SIPH param_get(int argc, char** argv) {
    reset_state();
    SIPH p{};
    p.seen_no = 1;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (a[0] != '-' && a[0] != '/') continue;
        char letter = a[1];
        if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
        switch (letter) {
            case 'F': harddisk = 0; break;
            case 'M': megdos = 1; break;
            case 'O':
                // The number starts at index 7; a shorter argument has none.
                p.seen_no = std::strlen(a) >= 8 ? int16_t(std::atol(a + 7)) : 0;
                break;
            case 'S': p.seen_no = int16_t(std::atol(a + 2)); break;
            default: break;
        }
    }
    return p;
}

}  // namespace opening
