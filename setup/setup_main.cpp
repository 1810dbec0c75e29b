// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/setup_main.h"

#include <cstdio>
#include <cstring>

#include "pc/dos.h"
#include "setup/fonts.h"
#include "setup/picture.h"
#include "setup/vga_draw.h"

namespace setup {

// Runs the set-up from start to end: program_main resets the state, setup_load brings up the fonts
// and picture, and sound_setup asks its questions and writes both files. The menu answers pass
// through MusicType and the sb_ variables to the file writers. Fatal errors after the fonts are
// loaded store a text and call dos::exit; exit_screen, registered at the start, prints it once
// text mode is back.
int16_t MusicType;
int16_t sb_port, sb_irq, sb_dma;

namespace {

constexpr int kItem = 21;  // 20 characters and the terminating zero

// clang-format off
const char device_items[6][kItem] = {
    "        NONE        ", "     PC SPEAKER     ", "  ADLIB MUSIC CARD  ",
    "    SOUND BLASTER   ", "      ROLAND GS     ", "   SB + ROLAND GS   ",
};
// clang-format on
const char port_items[4][kItem] = {"      PORT 210      ", "      PORT 220      ", "      PORT 230      ",
                                   "      PORT 240      "};
const char irq_items[3][kItem] = {"       IRQ 2        ", "       IRQ 5        ", "       IRQ 7        "};
const char dma_items[3][kItem] = {"       DMA 0        ", "       DMA 1        ", "       DMA 3        "};
const int16_t port_values[4] = {0x210, 0x220, 0x230, 0x240};
const int16_t irq_values[3] = {2, 5, 7};
const int16_t dma_values[3] = {0, 1, 3};

// "   音 效 卡 設 定   " in Big5.
const char device_title[kItem] = "\x20\x20\x20\xAD\xB5\x20\xAE\xC4\x20\xA5\x64\x20\xB3\x5D\x20\xA9\x77\x20\x20\x20";
const char sb_title[kItem] = "SOUND_BLASTER CONFIG";

// Index of the last entry shown; sound_setup passes it plus one as the item count, so the menu
// yields 0 to 3.
constexpr int kDeviceLast = 3;  // the menu offers NONE to SOUND BLASTER only

int16_t fatal_flag;
char fatal_text[128];
uint8_t install_palette[768];

// Keys as get_key returns them: extended keys are 256 plus the scan code.
enum Key : int16_t {
    kEnter = 13,
    kEsc = 27,
    kUp = 256 + 72,
    kDown = 256 + 80
};

// Items are 20 characters of 16 pixels, so they span x 160 to 479, inside the dialogue. The
// background is transparent, so drawing an item again in another colour simply recolours the same
// pixels.
void draw_item(const char (*items)[kItem], int i, uint8_t colour) {
    put_text24(160, uint16_t(248 + 24 * i), items[i], colour, 0, true, 0, false, 0);
}

// First saves the 336x200 area under the dialogue to row 480, just below the visible screen;
// run_menu copies it back. There is one save area, so dialogues cannot be nested.
void draw_dialogue(const char* title, uint16_t tx) {
    vga_copy_rect(152, 200, 336, 200, 0, 480);
    vga_frame(152, 200, 487, 399, 14, 0);
    vga_frame(153, 201, 486, 398, 10, 0);
    vga_frame(154, 202, 485, 397, 14, 0);
    // Pattern 13 is a checkerboard: every second pixel turns black and the picture shows through
    // the rest.
    vga_fill_pattern(155, 203, 484, 396, 0, 0, 13);
    vga_fill(155, 203, 484, 241, 6, 0);
    vga_frame(155, 203, 484, 241, 2, 0);
    vga_frame(156, 204, 483, 240, 3, 0);
    vga_frame(157, 205, 482, 239, 9, 0);
    // The title is its own shadow: colour 14 two pixels right and down, then colour 10 on top.
    put_text24(uint16_t(tx + 2), 212, title, 14, 0, true, 0, false, 0);
    put_text24(tx, 210, title, 10, 0, true, 0, false, 0);
}

// One menu in a freshly drawn dialogue: the accepted index (Esc gives the default).
int run_menu(const char* title, uint16_t tx, const char (*items)[kItem], int n, int def) {
    draw_dialogue(title, tx);
    for (int i = 0; i < n; ++i) draw_item(items, i, 7);
    draw_item(items, def, 15);
    int cur = def;
    for (;;) {
        int16_t k = get_key();
        if (k == kEnter) break;
        if (k == kEsc) {
            // Esc drops the moved selection but does not cancel the set-up; the caller carries on
            // with the default.
            cur = def;
            break;
        }
        if (k == kUp || k == kDown) {
            draw_item(items, cur, 7);
            cur += k == kUp ? -1 : 1;
            // The selection wraps: up from item 0 goes to n - 1, and down from n - 1 goes to 0.
            if (cur < 0) cur = n - 1;
            if (cur > n - 1) cur = 0;
            draw_item(items, cur, 15);
        }
    }
    vga_copy_rect(0, 480, 336, 200, 152, 200);
    return cur;
}

// 5 is the index of SB + ROLAND GS in device_items, which the menu does not offer.
bool sound_blaster(int16_t code) { return code == 3 || code == 5; }

// Low byte first: 0x220 is stored as 20 02.
void put_word(uint8_t* p, int16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(uint16_t(v) >> 8);
}

// Only stores the message; exit_screen prints it during dos::exit, after the return to text mode.
[[noreturn]] void fail_file(const char* name) {
    char text[64];
    std::snprintf(text, sizeof text, "Error Write File %s", name);
    set_fatal_text(text);
    dos::exit(1);
}

// GAME.INI is updated in place; one that cannot be opened is made anew.
void write_game_ini() {
    // Four words: device, port, IRQ, DMA. A Sound Blaster with the default answers gives 03 00 20
    // 02 07 00 01 00.
    uint8_t words[8] = {};
    put_word(words, MusicType);
    bool sb = sound_blaster(MusicType);
    if (sb) {
        put_word(words + 2, sb_port);
        put_word(words + 4, sb_irq);
        put_word(words + 6, sb_dma);
    }
    // For other devices only the first word is replaced, so an existing file keeps its earlier
    // port, IRQ and DMA. A new file gets all 8 bytes, zeros included.
    size_t n = sb ? 8 : 2;
    dos::FILE* f = dos::fopen("GAME.INI", "r+b");
    if (!f) {
        f = dos::fopen("GAME.INI", "w+b");
        n = 8;
    }
    if (!f) fail_file("GAME.INI");
    dos::fseek(f, 0, 0);
    bool ok = dos::fwrite(words, 1, n, f) == n;
    // fclose stands first so that the file is closed even after a failed write, and a failure
    // while closing counts too.
    if (dos::fclose(f) != 0 || !ok) fail_file("GAME.INI");
}

int16_t write_play_bat() {
    dos::FILE* f = dos::fopen("PLAY.BAT", "w+t");
    if (!f) fail_file("PLAY.BAT");
    bool driver = MusicType == 2 || MusicType == 3;
    bool ok = dos::fputs("@ECHO OFF\n", f) >= 0;
    if (driver) ok = dos::fputs("PMDIBM.COM /M6 /V1 /E1\n", f) >= 0 && ok;
    // The err label comes before the closing driver line, so that line runs whether or not
    // LOGO.EXE ends with an error level.
    ok = dos::fputs("LOGO.EXE\nif ERRORLEVEL 1 goto err\nVOR^2.EXE\nRZ.EXE\n:err\n", f) >= 0 && ok;
    if (driver) ok = dos::fputs("PMDIBM.COM /r\n", f) >= 0 && ok;
    // In these lines fputs stands before && ok, so each line is attempted and one failure is
    // remembered.
    ok = dos::fputs("@ECHO ON\n", f) >= 0 && ok;
    int16_t closed = int16_t(dos::fclose(f));
    if (closed != 0 || !ok) fail_file("PLAY.BAT");
    return closed;
}

void exit_fonts_handler() { exit_fonts(); }

}  // namespace

void set_fatal_text(const char* text) {
    fatal_flag = 1;
    // Longer texts are cut to 127 characters; strncpy adds no zero in that case, so the next line
    // does.
    std::strncpy(fatal_text, text, sizeof fatal_text - 1);
    fatal_text[sizeof fatal_text - 1] = 0;
}

// Back to text mode. Already there, the mode is not set again: a message
// printed on the text screen before the graphics mode stays visible.
void exit_screen() {
    if (vga_get_mode() != 3) vga_set_mode(3);
    // Printed after the mode change, which would clear the text.
    if (fatal_flag == 1) dos::printf("\n%c%s\n\n", 7, fatal_text);
}

// Waits for a key. A first byte of 0 announces an extended key, whose scan code follows: Up
// arrives as 0, 72 and returns 328.
int16_t get_key() {
    while (!dos::kbhit()) {}
    int c = dos::getch();
    if (c == 0) return int16_t(256 + dos::getch());
    return int16_t(c);
}

void setup_load() {
    dos::printf("\nplease wait loading ........ ");
    // Registered before the fonts load so that a failure there also passes through exit_screen.
    // Handlers run in reverse order, so the fonts are freed before the screen is restored.
    dos::atexit(exit_screen);
    load_fonts("INSTALL.BIN");
    dos::atexit(exit_fonts_handler);
    static const uint8_t black[768] = {};
    vga_set_mode(0x12);
    vga_set_dac(black);
    if (load_install_picture("INSTALL.R16", install_palette) != 0) {
        set_fatal_text("Error Load File Install.r16");
        dos::exit(0);
    }
    // The planes are complete by now, so the picture appears at once.
    vga_set_dac(install_palette);
}

// The sb_ variables keep 0 unless a Sound Blaster is chosen. Defaults are NONE, then port 0x220,
// IRQ 7 and DMA 1. A write failure ends the program, so a return means both files were written.
int16_t sound_setup() {
    MusicType = int16_t(run_menu(device_title, 178, device_items, kDeviceLast + 1, 0));
    if (sound_blaster(MusicType)) {
        sb_port = port_values[run_menu(sb_title, 158, port_items, 4, 1)];
        sb_irq = irq_values[run_menu(sb_title, 158, irq_items, 3, 2)];
        sb_dma = dma_values[run_menu(sb_title, 158, dma_items, 3, 1)];
    }
    write_game_ini();
    return write_play_bat();
}

int16_t setup_main() {
    setup_load();
    return sound_setup();
}

int program_main(int, char**) {
    // Every run starts from the program's initial state.
    MusicType = sb_port = sb_irq = sb_dma = 0;
    fatal_flag = 0;
    fatal_text[0] = 0;
    // Null marks a table as not allocated, which exit_fonts relies on.
    font24_codes = font24_glyphs = ascii_glyphs = dos::FarPtr();
    font24_count = 0;
    return setup_main();
}

}  // namespace setup
