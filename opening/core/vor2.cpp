// SPDX-License-Identifier: GPL-2.0-or-later
// VOR^2: the program's entry and the timed opening.
#include "opening/core/core.h"
#include "opening/effects/effects.h"
#include "opening/graphics/graphics.h"
#include "opening/input/input.h"
#include "opening/memory/memory.h"
#include "opening/sound/sound.h"

namespace opening {

GBH ROGO_V;
uint32_t endtime;
uint32_t Atimer1;

// The values above as the program is loaded.
void reset_vor2() { fresh(ROGO_V, endtime, Atimer1); }

namespace {

constexpr uint32_t kFirstScene = 800;
constexpr uint32_t kSecondScene = 200;
constexpr uint32_t kWhole = 4040;

// timercnt as one 32-bit value; the call also lets the tick interrupt in.
uint32_t ticks() {
    dos::_disable();
    uint32_t t = timercnt;
    dos::_enable();
    return t;
}

// A mouse button held now ends the program.
void skip_test() {
    mouse_status();
    if (ms_sts.b1 || ms_sts.b2) dos::exit(0);
}

void animate_until(uint32_t limit, bool skippable) {
    while (ticks() < limit) {
        Ani();
        if (skippable) skip_test();
    }
}

void opening_sequence() {
    timer_on();
    skip_test();
    if (MusicType >= 4) bgm(35);
    endtime = ticks();
    gPalBlack();
    gGbhAlloc(&ROGO_V, 49, 146);
    gGLoad(&ROGO_V, "ROGOL2", 0, FarPtr(), nullptr);
    GdcScrollset(400);
    gGLoad(&Pi_VRAM_header, "0001_B", 0, FarPtr(), nullptr);
    write_chg(1);
    GdcScrollset(0);
    gGLoad(&Pi_VRAM_header, "0001_A", 0, FarPtr(), nullptr);
    write_chg(0);
    GdcScroll(320);
    gSetupPal(&ROGO_V, 1);

    AniInit("0001_B");
    Atimer1 = ticks();
    animate_until(Atimer1 + kFirstScene, true);
    scrl_800(-1, 3);

    AniInit("0001_A");
    Atimer1 = ticks();
    animate_until(Atimer1 + kSecondScene, false);
    gPicYoko(&ROGO_V, 28, 255, 49, 146, 4);
    animate_until(endtime + kWhole, true);

    AniEnd();
    gGbhFree(&ROGO_V);
}

}  // namespace

int opening_main(int argc, char** argv) {
    program_load();
    param_get(argc, argv);
    cold_start();
    dos::atexit(sys_end);
    opening_sequence();
    return 0;
}

}  // namespace opening
