#include "host/headless.h"

namespace host {

void HeadlessFrontend::console_output(int handle, const uint8_t* bytes, size_t n) {
    terminal_.write(handle, bytes, n);
}

}  // namespace host
