#include "host/host.h"

namespace host {

int run(int, char**, const std::string& name, pc::ProgramMain entry,
        std::function<void(pc::Machine&)> after) {
    pc::MachineConfig cfg;
    pc::Machine m(cfg);
    m.make_current();
    int status = m.run_program(name, entry, {}).status;
    if (after) after(m);
    return status;
}

}  // namespace host
