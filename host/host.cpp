#include "host/host.h"

namespace host {

int run(int, char**, const std::string& name, pc::ProgramMain entry) {
    pc::MachineConfig cfg;
    pc::Machine m(cfg);
    m.make_current();
    return m.run_program(name, entry, {}).status;
}

}  // namespace host
