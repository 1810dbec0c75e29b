// SPDX-License-Identifier: GPL-2.0-or-later
// The opening program's frame: options, the library's start-up and shutdown,
// whole-file loading, the picture load with its disk prompt, and the opening
// sequence itself.
#pragma once
#include <cstdint>

#include "opening/common.h"

namespace opening {

// Start-up parameters.
struct SIPH {
    int16_t gm_no;
    int16_t seen_no;
    int16_t cg_no;
    int16_t flg;
};

extern int16_t megdos;
extern char f_buf[96];
extern GBH ROGO_V;
extern uint32_t endtime;
extern uint32_t Atimer1;

// Puts the program's data back as the executable holds it (each start).
void program_load();

SIPH param_get(int argc, char** argv);
int16_t cold_start();
int16_t syslib_init();
int16_t syslib_end();
void sys_end();
int16_t initial_load();
FarPtr fread_block(const char* f_name);
void gGLoad(GBH* pgbh, const char* path, int opflg, FarPtr cbuf, const char* gname);

// The program's entry (VOR^2's main), run inside the machine.
int opening_main(int argc, char** argv);

// Each source file's globals put back to their load-time values (see
// program_load in opening/core).
void reset_etc();
void reset_vor2();

}  // namespace opening
