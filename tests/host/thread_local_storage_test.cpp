// SPDX-License-Identifier: GPL-2.0-or-later
// The built programs' thread-local storage, from their ELF program headers.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "support/run_program.h"
#include "support/temp_folder.h"

namespace {

// SDL starts its audio thread with a small stack, which must also hold the
// program's thread-local storage.
TEST(ThreadLocalStorage, EachProgramKeepsLittle) {
    for (const char* program : {"opening", "setup", "play"}) {
        std::string bytes = testsupport::read_text(testsupport::bin(program));
        ASSERT_GT(bytes.size(), sizeof(Elf64_Ehdr)) << program;
        Elf64_Ehdr eh;
        std::memcpy(&eh, bytes.data(), sizeof eh);
        ASSERT_EQ(std::memcmp(eh.e_ident, ELFMAG, SELFMAG), 0) << program;
        uint64_t tls = 0;
        for (int i = 0; i < eh.e_phnum; ++i) {
            Elf64_Phdr ph;
            ASSERT_LE(eh.e_phoff + (i + 1) * sizeof ph, bytes.size());
            std::memcpy(&ph, bytes.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
            if (ph.p_type == PT_TLS) tls += ph.p_memsz;
        }
        EXPECT_LE(tls, 1024u) << program << ": " << tls << " bytes of thread-local storage";
    }
}

}  // namespace
