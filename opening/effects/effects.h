// SPDX-License-Identifier: GPL-2.0-or-later
// Animation layers, screen scrolling, picture transitions and the
// partial-area scrolls. Positions and widths in byte columns (8 pixels),
// heights in lines, waits in timer ticks unless a routine says otherwise.
#pragma once
#include <cstdint>

#include "opening/common.h"

namespace opening {

// ---- animation layers ----------------------------------------------------------------
// One layer: a pattern sheet and the frames copied from it onto one place
// of the screen. Patterns run down the sheet's first column (ry lines), then
// down the next column to the right.
struct ATPH {
    int16_t ptn_num;         // frames in the cycle, 1-32
    const char* f_name[32];  // [0]: the sheet's file name without ".gra", the key of the entry
    int16_t rx, ry;          // sheet size: bytes, lines
    int16_t sx, sy;          // screen position of the pattern, from the drawing origin
    int16_t lx, ly;          // pattern size: bytes, lines
    int16_t ptnlst[32];      // pattern of each frame
    int16_t wt[32];          // ticks to wait before each frame
};

constexpr int kAniTblSize = 76;
constexpr int kAniLayers = 3;
extern ATPH AniTbl[kAniTblSize];

extern ATPH AniInfo[kAniLayers];        // the running layers' entries
extern GBH AniPtnBuf[kAniLayers];       // their sheets
extern int16_t AniNo[kAniLayers];       // next frame of each layer
extern uint32_t Anitimer1[kAniLayers];  // when each layer last drew (or was loaded)
extern int16_t AniFlg;                  // running layers, 0-3
extern int16_t AniFlg_P;                // non-zero: Ani stands still
extern int16_t AniNo_F;                 // the layer the next Ani looks at

// The table entry named `name` (case ignored), or -1.
int AniTblNo(const char* name);
void AniInit(const char* f_name);
void Ani();
void AniEnd();

// ---- screen scrolling ----------------------------------------------------------------
struct SXYH {
    int16_t sx, sy;  // the area: bytes, lines
    int16_t lx, ly;
    int16_t vect;  // 0 up, 1 right, 2 down, 3 left
    int16_t wt;    // ticks a step (not read by scrl_part)
};

void scrl_800(int vect, int wt);
void scrl_part(GBH* pgbh1, GBH* pgbh2, SXYH* para);

// ---- partial-area scrolls: PGBH1 slides out, PGBH2 slides in ----------------------------
// VX, VY are not used: each routine has its own direction.
void PartScrl_U(GBH* PGBH1, GBH* PGBH2, uint16_t SX, uint16_t SY, uint16_t VX, uint16_t VY, uint16_t LX, uint16_t LY);
void PartScrl_D(GBH* PGBH1, GBH* PGBH2, uint16_t SX, uint16_t SY, uint16_t VX, uint16_t VY, uint16_t LX, uint16_t LY);
void PartScrl_R(GBH* PGBH1, GBH* PGBH2, uint16_t SX, uint16_t SY, uint16_t VX, uint16_t VY, uint16_t LX, uint16_t LY);
void PartScrl_L(GBH* PGBH1, GBH* PGBH2, uint16_t SX, uint16_t SY, uint16_t VX, uint16_t VY, uint16_t LX, uint16_t LY);

// ---- picture transitions: buffer (0, 0) onto the screen at (sx, sy) --------------------
struct XYH {
    int16_t x, y;
};

// sts bit 0: the buffer's palette between clearing and drawing; bit 1: clear
// the area first; bit 2: colour 8 transparent.
constexpr int GURU_PAL = 1, GURU_CLS = 2, GURU_TRANS = 4;

void gPicGuru(GBH* pgbh, int sx, int sy, int lx, int ly);
void gPicGuru2(GBH* pgbh, int sx, int sy, int lx, int ly);
void gPicKesi(GBH* pgbh, int sx, int sy, int lx, int ly, int sts);
void gPicYoko(GBH* pgbh, int sx, int sy, int lx, int ly, int sts);
void gPicTate(GBH* pgbh, int sx, int sy, int lx, int ly, int sts);
void gPicFade(GBH* pgbh, int sx, int sy, int lx, int ly, int sts);
void gPicSuda(GBH* pgbh, int sx, int sy, int lx, int ly, int sts);
void gPicWipe(GBH* pgbh, int sx, int sy, int lx, int ly, int sts);

// Each source file's globals put back to their load-time values (see
// program_load in opening/core).
void reset_ani();

}  // namespace opening
