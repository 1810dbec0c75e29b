// SPDX-License-Identifier: GPL-2.0-or-later
// The DOS memory arena: a chain of memory control blocks (MCBs) kept in the
// machine's RAM. Every block is preceded by a one-paragraph header:
//   00h  'M' (more blocks follow) or 'Z' (the last block)
//   01h  owner: PSP segment of the owning program, 0 = free
//   03h  size of the block in paragraphs, header not counted
//   08h  owner's name (8 bytes, DOS 4 and later)
// Allocation is first fit, free neighbours are merged on free, and the chain
// is checked on every walk: a broken chain answers error 7, never a crash.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/memory.h"

namespace pc {

class DosArena {
public:
    explicit DosArena(Memory& mem) : mem_(mem) {}
    // One free block from the header at `first_mcb` up to segment `top` (exclusive).
    void init(uint16_t first_mcb, uint16_t top);
    uint16_t top() const { return top_; }

    struct Block {
        uint16_t mcb;
        uint16_t owner;
        uint16_t size;
        uint16_t seg() const { return uint16_t(mcb + 1); }
    };
    // The chain in address order; false when it is broken.
    bool walk(std::vector<Block>& out) const;

    // Each returns 0 or a DOS error code.
    // 48h: `seg` gets the new block, or the largest free block on refusal.
    uint16_t allocate(uint16_t paras, uint16_t owner, uint16_t& seg);
    // 49h.
    uint16_t free(uint16_t seg);
    // 4Ah: on refusal `max` gets the largest size the block can have.
    uint16_t resize(uint16_t seg, uint16_t paras, uint16_t& max);

    uint16_t largest_free() const;
    void set_name(uint16_t seg, const std::string& name);
    void set_owner(uint16_t seg, uint16_t owner) { mem_.write16(uint16_t(seg - 1), 1, owner); }
    // Owner of the block at `seg`, or 0 when there is no such block.
    uint16_t owner_of(uint16_t seg) const;
    // Blocks owned by `owner` (0 when the chain is broken).
    int count_owned(uint16_t owner) const;
    void free_owned(uint16_t owner);

private:
    uint8_t sig(uint16_t mcb) const { return mem_.read8(mcb, 0); }
    uint16_t owner(uint16_t mcb) const { return mem_.read16(mcb, 1); }
    uint16_t size(uint16_t mcb) const { return mem_.read16(mcb, 3); }
    void write_mcb(uint16_t mcb, uint8_t s, uint16_t own, uint16_t sz);
    // Index of the block whose data starts at `seg`, or -1.
    static int find(const std::vector<Block>& chain, uint16_t seg);
    // Cut block `b` to `paras`; the rest becomes a free block merged with its
    // free successor.
    void split(const std::vector<Block>& chain, size_t i, uint16_t paras);
    void merge_with_next(std::vector<Block>& chain, size_t i);

    Memory& mem_;
    uint16_t first_ = 0;
    uint16_t top_ = 0;
    mutable std::vector<Block> chain_;  // reused between calls
};

}  // namespace pc
