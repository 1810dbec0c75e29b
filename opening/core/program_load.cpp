// SPDX-License-Identifier: GPL-2.0-or-later
// The program's data as it is loaded: on DOS every start of the program
// reads its data segment afresh from the executable. Here the program is
// native code whose globals outlive a run, so each start puts them back as
// they were loaded; a second run in the same machine session (a batch file
// that runs the opening again, the first run skipped by a click) then finds
// no sheet, buffer or vector of the first.
//
// Each source file that defines globals has its reset beside them. The
// effects' own scratch (the transition's area, the wipe's line table, the
// picture decoder) is set before every use and is left out.
#include "opening/core/core.h"
#include "opening/effects/effects.h"
#include "opening/file/file.h"
#include "opening/graphics/graphics.h"
#include "opening/image/image.h"
#include "opening/input/input.h"
#include "opening/memory/memory.h"
#include "opening/sound/sound.h"
#include "opening/text/text.h"

namespace opening {

void program_load() {
    reset_file();
    reset_memory(), reset_swap(), reset_memsub();
    reset_page(), reset_gra(), reset_pigraph(), reset_ginit();
    reset_graload();
    reset_key(), reset_timer(), reset_mouse(), reset_timsub();
    reset_bgm(), reset_cdromfn();
    reset_kanji2(), reset_usergput(), reset_gput();
    reset_ani();
    reset_etc(), reset_vor2();
}

}  // namespace opening
