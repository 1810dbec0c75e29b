// SPDX-License-Identifier: GPL-2.0-or-later
// File access: names through the path table (floppy installations) or the
// current directory, loose files and archive members, chunked transfers.
#pragma once
#include <cstdint>

#include "opening/common.h"

namespace opening {

constexpr int kArcEntries = 512;  // directory entries of an archive
constexpr int kNameMax = 96;      // path and archive name buffers, terminator included

extern int16_t harddisk;     // 1: hard-disk installation; option F clears it
extern FarPtr File_PathTbl;  // the path table "file.com" in memory, null until loaded
extern ARCH ArcTbl[kArcEntries];
extern char ArcFname[kNameMax];
extern uint16_t ArcHandle;

// Resolves a bare name into dst (at least kNameMax bytes, empty on entry):
// 0, or the label of a floppy disk that is not in drive B: (dst untouched).
uint8_t make_path(char* name, char* dst);
uint16_t gFopen(const char* name, const char* mode, const char* arc);
uint32_t gFread(FarPtr buf, uint32_t count, uint16_t handle, const char* arc);
uint32_t gFwrite(FarPtr buf, uint32_t count, uint16_t handle, const char* arc);
void gFclose(uint16_t handle, const char* arc);
uint32_t gLoad(const char* name, FarPtr buf, uint32_t count, const char* arc);
uint32_t gSave(const char* name, FarPtr buf, uint32_t count, const char* arc);
// Blocks back to back, up to the first null buffer; the count of the last
// block transferred (a block's size has 32 bits, so the count keeps them).
uint32_t Multi_Load(const char* name, ACH* list, int n, const char* arc);
uint32_t Multi_Save(const char* name, ACH* list, int n, const char* arc);
// The file's size from DOS's search record.
uint32_t gFindFirst(const char* path, dos::find_t* rec, unsigned attr);

// Each source file's globals put back to their load-time values (see
// program_load in opening/core).
void reset_file();

}  // namespace opening
