// The program's data as it is loaded: on DOS every start of the program
// reads its data segment afresh from the executable. Here the program is
// native code whose globals outlive a run, so each start puts them back as
// they were loaded; a second run in the same machine session (a batch file
// that runs the opening again, the first run skipped by a click) then finds
// no sheet, buffer or vector of the first.
//
// The effects' own scratch (the transition's area, the wipe's line table, the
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

namespace {

template <class T>
void fresh(T& v) {
    v = T{};
}
template <class T, size_t N>
void fresh(T (&a)[N]) {
    for (T& e : a) fresh(e);
}
template <class T, class... More>
void fresh(T& v, More&... more) {
    fresh(v);
    (fresh(more), ...);
}

}  // namespace

void load_image() {
    // File
    fresh(File_PathTbl, ArcTbl, ArcFname, ArcHandle);
    harddisk = 1;
    // Memory
    fresh(mem_tbl, memblk_cnt, Vram_memtbl, Vram_blkcnt, SwList, memblk_cnt_bk, _gAlloc_largest);
    // Graphics
    fresh(_vram_offset, disp_vbank, write_vbank, pal_bak, dac_tbl, reg_tbl);
    fresh(Pi_VRAM_header, Pi_VRAM_header2, LineStyle, Pibuf);
    // Input
    fresh(KeyCode, KEYVECT, VECT);
    fresh(timercnt, timerclock, timersts, timer_flg, timevect, ctrl_flg);
    fresh(ms_sts, mi, mousedriver, ms_curflg, ms_ptno, ms_ox, ms_oy);
    fresh(ms_mvx1, ms_mvy1, ms_mvx2, ms_mvy2, Mouse_Head, MSGet_Head);
    // Sound
    fresh(MusicType, stCDROM, CdRomActive, CdRomRunning, NowCdRomDriver, CdRomParaBuf, CdRomUseBuf);
    NowStartFrame = NowEndFrame = -1;
    NowPlayMusicIndex = -1;
    TotalCdRomFrameCount = -1;
    // Text
    fresh(kanji_data, K_TEMP, SEGLST, ankfont);
    font_handle = FONT_CLOSED;
    // Effects and the opening itself
    fresh(AniInfo, AniPtnBuf, AniNo, Anitimer1, AniFlg, AniFlg_P, AniNo_F);
    fresh(megdos, f_buf, ROGO_V, endtime, Atimer1);
}

}  // namespace opening
