// SPDX-License-Identifier: GPL-2.0-or-later
// The graphic file loader: a picture name to a ".gra" file through the path
// table, decoded into a buffer or onto the screen with a borrowed work buffer.
#include <cstring>

#include "opening/file/file.h"
#include "opening/graphics/graphics.h"
#include "opening/image/image.h"
#include "opening/memory/memory.h"
#include "pc/dos.h"

namespace opening {

uint16_t Pibuf = 0;

// The values above as the program is loaded.
void reset_graload() { fresh(Pibuf); }

namespace {
constexpr uint16_t kWorkSize = 0x4000;
constexpr uint16_t kScreenMark = 0xA800;  // pb of the screen descriptor
}  // namespace

int8_t gGraLoad(GBH* pgbh, const char* path, int opflg, FarPtr cbuf, const char* gname) {
    char name[kNameMax], full[kNameMax];
    std::memset(name, 0, sizeof name);
    std::memset(full, 0, sizeof full);
    if (std::strlen(path) + 4 >= kNameMax) fatal_exit("\r\nCan't file open. [%s.gra]", path);
    std::strcpy(name, path);
    std::strcat(name, ".gra");
    uint8_t err = make_path(name, full);
    if (err) return int8_t(err);  // the disk with the file is not in its drive
    if (pgbh->v_flg) write_chg(1);
    Pibuf = gAlloc(kWorkSize);
    int16_t ret;
    if (pgbh->pb == kScreenMark)  // the screen: video memory at the display start
        ret = _gPiLoad(pgbh, full, Pibuf, kWorkSize, 0, 0, 100, 0, uint16_t(opflg | 1), cbuf);
    else ret = _gPiLoad(pgbh, full, Pibuf, kWorkSize, pgbh->sx, pgbh->sy, 100, 0, uint16_t(opflg), cbuf);
    if (ret) {
        dos::printf("\r\nGraphic file load error. [%s:ret=%d]", full, ret);
        dos::exit(255);
    }
    gFree(Pibuf);
    if (pgbh->v_flg) write_chg(0);
    return 0;
}

}  // namespace opening
