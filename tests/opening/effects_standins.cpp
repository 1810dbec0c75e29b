// Stand-ins for the timer, the mouse state and the picture loader while
// their modules are not in this tree yet. They are weak: the modules' own
// definitions take their place as soon as those are linked in.
#include <cstring>
#include <string>
#include <vector>

#include "effects_test_util.h"
#include "opening/core/core.h"
#include "opening/input/input.h"

namespace opening {

__attribute__((weak)) uint32_t timercnt;
__attribute__((weak)) MSSH ms_sts;

__attribute__((weak)) void timer_on() {}

__attribute__((weak)) uint32_t timer_get() {
    dos::_enable();
    return timercnt;
}

__attribute__((weak)) void timered_delay(uint32_t timer, int wt) {
    while (timercnt - timer < uint32_t(wt)) dos::_enable();
}

// Buttons from INT 33h function 3: -1 while held.
__attribute__((weak)) void mouse_status() {
    dos::REGS r{};
    r.x.ax = 3;
    dos::int86(0x33, &r, &r);
    ms_sts.b1 = (r.x.bx & 1) ? -1 : 0;
    ms_sts.b2 = (r.x.bx & 2) ? -1 : 0;
}

// Paints the sheet that effects_test::sheet_byte describes and notes the call.
__attribute__((weak)) void gGLoad(GBH* pgbh, const char* path, int opflg, FarPtr cbuf, const char* gname) {
    effects_test::loads().push_back(path);
    effects_test::paint(*pgbh, int(effects_test::loads().size()));
}

}  // namespace opening
