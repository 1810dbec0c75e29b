// DOS: INT 21h with files on host folders, the memory arena, vectors,
// Ctrl-Break state, program start and end.
#pragma once
#include <string>
#include <vector>

#include "pc/machine.h"

namespace pc {

class Dos {
public:
    explicit Dos(Machine& m);
    // A program starts: its memory block (PSP and data segment), handles, DTA.
    void program_start(ProgramContext& p, const std::vector<std::string>& args);
    // It ended: count what it left (blocks, open files), then release it as DOS does.
    void program_end(ProgramContext& p, ProgramResult& r);

private:
    Machine& m_;
};

}  // namespace pc
