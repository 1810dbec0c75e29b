// Program core: start-up, shutdown and the loaders shared by the library.
#pragma once

#include "opening/common.h"

namespace opening {

// Loads the picture `path` (no ".gra") into pgbh, asking for the right
// floppy disk until it is there.
void gGLoad(GBH* pgbh, const char* path, int opflg, FarPtr cbuf, const char* gname);

}  // namespace opening
