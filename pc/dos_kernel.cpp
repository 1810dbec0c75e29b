#include "pc/dos_kernel.h"

namespace pc {

Dos::Dos(Machine& m) : m_(m) {}
void Dos::program_start(ProgramContext& p, const std::vector<std::string>&) {
    p.psp = 0x0800;
    p.ds = 0x0810;
    p.data_size = 0x4000;
}
void Dos::program_end(ProgramContext&, ProgramResult&) {}

}  // namespace pc
