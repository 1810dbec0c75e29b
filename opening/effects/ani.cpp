// SPDX-License-Identifier: GPL-2.0-or-later
// ANI: up to three animation layers, each copying the patterns of its sheet
// onto one place of the screen after its frame waits. Nothing runs in the
// background: the caller's loop calls Ani, and each call looks at one layer.
#include <cctype>
#include <cstdio>

#include "opening/core/core.h"
#include "opening/effects/effects.h"
#include "opening/file/file.h"
#include "opening/graphics/graphics.h"
#include "opening/input/input.h"
#include "opening/memory/memory.h"

namespace opening {

ATPH AniInfo[kAniLayers];
GBH AniPtnBuf[kAniLayers];
int16_t AniNo[kAniLayers];
uint32_t Anitimer1[kAniLayers];
int16_t AniFlg;
int16_t AniFlg_P;
int16_t AniNo_F;
static int16_t wt;

// The values above as the program is loaded.
void reset_ani() { fresh(AniInfo, AniPtnBuf, AniNo, Anitimer1, AniFlg, AniFlg_P, AniNo_F, wt); }

static bool same_name(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::toupper(uint8_t(*a)) != std::toupper(uint8_t(*b))) return false;
    return *a == *b;
}

// Only the 76 entries are looked at; the empty ones have no name.
int AniTblNo(const char* name) {
    for (int j = 0; j < kAniTblSize; ++j)
        if (AniTbl[j].f_name[0] && same_name(AniTbl[j].f_name[0], name)) return j;
    return -1;
}

// Whether the sheet's file is there (a name too long for a path is not). A
// disk label means it is on another floppy: gGLoad asks for that disk.
static bool sheet_exists(const char* name) {
    char file[kNameMax], path[kNameMax] = "";
    if (std::snprintf(file, sizeof file, "%s.gra", name) >= int(sizeof file)) return false;
    if (make_path(file, path) != 0) return true;
    dos::find_t rec{};
    return dos::_dos_findfirst(path, dos::_A_NORMAL, &rec) == 0;
}

// The layers of scene f_name are the sheets f_name + "a0", "a1", "a2"; the
// first one that is missing, or that the table does not know, ends the list.
void AniInit(const char* f_name) {
    AniEnd();
    for (int i = 0; i < kAniLayers; ++i) {
        char name[kNameMax];
        std::snprintf(name, sizeof name, "%s%s%01d", f_name, "a", i);
        int j = AniTblNo(name);
        if (j < 0 || !sheet_exists(name)) break;
        AniInfo[i] = AniTbl[j];
        gGbhAlloc(&AniPtnBuf[i], uint16_t(AniInfo[i].rx), uint16_t(AniInfo[i].ry));
        gGLoad(&AniPtnBuf[i], name, 0, FarPtr{}, nullptr);
        AniFlg++;
        Anitimer1[i] = timer_get();
        AniNo[0] = AniNo[1] = AniNo[2] = 0;
        AniNo_F = 0;
        AniFlg_P = 0;
    }
}

// Looks at one layer: draws its next frame once more than the frame's wait
// has passed since the layer last drew.
void Ani() {
    if (AniFlg == 0 || AniFlg_P != 0) return;
    int k = AniNo_F;
    ATPH& a = AniInfo[k];
    int n = AniNo[k];
    wt = a.wt[n];
    if (timer_get() - Anitimer1[k] > uint32_t(int32_t(wt))) {
        Anitimer1[k] = timer_get();
        int16_t p = a.ptnlst[n];
        int16_t at = int16_t(p * a.ly);
        int16_t rx = a.ry ? int16_t(at / a.ry * a.lx) : 0;
        int16_t ry = a.ry ? int16_t(at % a.ry) : 0;
        gPicXy(&AniPtnBuf[k], uint16_t(a.sx), uint16_t(a.sy), uint16_t(rx), uint16_t(ry), uint16_t(a.lx),
               uint16_t(a.ly));
        if (++AniNo[k] >= a.ptn_num || AniNo[k] >= 32) AniNo[k] = 0;
    }
    if (++AniNo_F >= AniFlg) AniNo_F = 0;
}

// The sheets go back newest first; the last patterns stay on the screen.
void AniEnd() {
    if (AniFlg == 0) return;
    for (int i = AniFlg - 1; i >= 0; --i) gGbhFree(&AniPtnBuf[i]);
    AniFlg = 0;
}

}  // namespace opening
