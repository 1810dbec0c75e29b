// SPDX-License-Identifier: GPL-2.0-or-later
// ANI_TBL: the animation layers of the opening's scenes, each sheet three
// patterns high in one column.
#include "opening/effects/effects.h"

namespace opening {

ATPH AniTbl[kAniTblSize] = {
    {6, {"0001_BA0"}, 7, 168, 56, 208, 7, 56, {0, 1, 2, 1, 0, 0, 6, 7, 6, 5}, {3, 100, 3, 30, 3, 400, 3, 3, 3, 3}},
    {6, {"0001_AA0"}, 6, 168, 14, 152, 6, 56, {0, 1, 2, 1, 0, 0, 6, 7, 6, 5}, {3, 100, 3, 30, 3, 400, 3, 3, 3, 3}},
    {6, {"0001_AA1"}, 6, 144, 33, 176, 6, 48, {0, 1, 2, 1, 0, 0, 6, 7, 6, 5}, {3, 100, 3, 25, 3, 405, 3, 3, 3, 3}},
    // the rest empty: no name, never found
};

}  // namespace opening
