// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/dos_memory.h"

#include <algorithm>

#include "pc/dos_errors.h"

namespace pc {

// Hands out, resizes and frees paragraphs of the machine's RAM by editing the chain of headers
// stored there. The headers are the only record, and programs can overwrite them, so each
// operation first walks the chain into a list of blocks and works from that. Changes go to the
// headers in RAM, and merging keeps the list in step. init must come first, as it writes the
// header every walk starts from.
void DosArena::init(uint16_t first_mcb, uint16_t top) {
    first_ = first_mcb;
    top_ = top;
    write_mcb(first_mcb, 'Z', 0, uint16_t(top - first_mcb - 1));
    set_name(uint16_t(first_mcb + 1), "");
}

void DosArena::write_mcb(uint16_t mcb, uint8_t s, uint16_t own, uint16_t sz) {
    mem_.write8(mcb, 0, s);
    mem_.write16(mcb, 1, own);
    mem_.write16(mcb, 3, sz);
}

bool DosArena::walk(std::vector<Block>& out) const {
    out.clear();
    uint32_t mcb = first_;
    for (;;) {
        if (mcb >= top_) return false;
        uint8_t s = sig(uint16_t(mcb));
        if (s != 'M' && s != 'Z') return false;
        Block b{uint16_t(mcb), owner(uint16_t(mcb)), size(uint16_t(mcb))};
        // Computed in 32 bits, so a corrupt size cannot wrap around to a lower address. Each step
        // moves up by at least the header, so the loop ends.
        uint32_t next = mcb + 1 + b.size;
        if (next > top_) return false;
        out.push_back(b);
        if (s == 'Z') return true;
        mcb = next;
    }
}

int DosArena::find(const std::vector<Block>& chain, uint16_t seg) {
    for (size_t i = 0; i < chain.size(); ++i)
        if (chain[i].seg() == seg) return int(i);
    return -1;
}

void DosArena::merge_with_next(std::vector<Block>& chain, size_t i) {
    if (i + 1 >= chain.size() || chain[i + 1].owner != 0) return;
    Block& b = chain[i];
    b.size = uint16_t(b.size + 1 + chain[i + 1].size);
    // The merged block takes the neighbour's signature, or the end mark would be lost with it. Its
    // header becomes usable space: 10h and 20h paragraphs make 31h.
    write_mcb(b.mcb, sig(chain[i + 1].mcb), b.owner, b.size);
    chain.erase(chain.begin() + long(i) + 1);
}

void DosArena::split(const std::vector<Block>& chain, size_t i, uint16_t paras) {
    const Block& b = chain[i];
    if (b.size == paras) return;
    // Cutting a block of 100h to 40h puts the new header 41h above the old one, with BFh
    // paragraphs behind it. A remainder of one paragraph becomes a free block of size 0.
    uint16_t rest_mcb = uint16_t(b.mcb + 1 + paras);
    uint16_t rest = uint16_t(b.size - paras - 1);
    uint8_t s = sig(b.mcb);
    // A free successor is absorbed at once, so shrinking a block leaves no two free neighbours.
    if (s == 'M' && i + 1 < chain.size() && chain[i + 1].owner == 0) {
        rest = uint16_t(rest + 1 + chain[i + 1].size);
        s = sig(chain[i + 1].mcb);
    }
    write_mcb(rest_mcb, s, 0, rest);
    set_name(uint16_t(rest_mcb + 1), "");
    write_mcb(b.mcb, 'M', b.owner, paras);
}

uint16_t DosArena::allocate(uint16_t paras, uint16_t own, uint16_t& seg) {
    if (!walk(chain_)) return doserr::kArenaDestroyed;
    uint16_t largest = 0;
    for (size_t i = 0; i < chain_.size(); ++i) {
        if (chain_[i].owner != 0) continue;
        // Free neighbours left unmerged (by a program writing headers) join here.
        while (i + 1 < chain_.size() && chain_[i + 1].owner == 0) merge_with_next(chain_, i);
        if (chain_[i].size >= paras) {
            chain_[i].owner = own;
            split(chain_, i, paras);
            // split returns without writing when the size fits exactly, so the new owner has to be
            // stored here.
            write_mcb(chain_[i].mcb, sig(chain_[i].mcb), own, paras);
            set_name(chain_[i].seg(), "");
            seg = chain_[i].seg();
            return doserr::kNone;
        }
        largest = std::max(largest, chain_[i].size);
    }
    seg = largest;
    return doserr::kInsufficientMemory;
}

uint16_t DosArena::free(uint16_t seg) {
    if (!walk(chain_)) return doserr::kArenaDestroyed;
    int i = find(chain_, seg);
    if (i < 0 || chain_[size_t(i)].owner == 0) return doserr::kInvalidBlock;
    Block& b = chain_[size_t(i)];
    b.owner = 0;
    write_mcb(b.mcb, sig(b.mcb), 0, b.size);
    merge_with_next(chain_, size_t(i));
    // The following block is merged first, so this step joins all three when both neighbours were
    // free.
    if (i > 0 && chain_[size_t(i) - 1].owner == 0) merge_with_next(chain_, size_t(i) - 1);
    return doserr::kNone;
}

uint16_t DosArena::resize(uint16_t seg, uint16_t paras, uint16_t& max) {
    if (!walk(chain_)) return doserr::kArenaDestroyed;
    int found = find(chain_, seg);
    if (found < 0 || chain_[size_t(found)].owner == 0) return doserr::kInvalidBlock;
    size_t i = size_t(found);
    if (paras > chain_[i].size) {
        uint32_t avail = chain_[i].size;
        if (i + 1 < chain_.size() && chain_[i + 1].owner == 0) avail += 1u + chain_[i + 1].size;
        // Nothing has been changed yet, so a refused block keeps its size.
        if (paras > avail) {
            max = uint16_t(avail);
            return doserr::kInsufficientMemory;
        }
        merge_with_next(chain_, i);
    }
    split(chain_, i, paras);
    return doserr::kNone;
}

uint16_t DosArena::largest_free() const {
    uint16_t largest = 0;
    walk(chain_);
    for (const Block& b : chain_)
        if (b.owner == 0) largest = std::max(largest, b.size);
    return largest;
}

void DosArena::set_name(uint16_t seg, const std::string& name) {
    uint16_t mcb = uint16_t(seg - 1);
    for (uint16_t k = 0; k < 8; ++k) mem_.write8(mcb, uint16_t(8 + k), k < name.size() ? uint8_t(name[k]) : 0);
}

uint16_t DosArena::owner_of(uint16_t seg) const {
    walk(chain_);
    int i = find(chain_, seg);
    return i < 0 ? 0 : chain_[size_t(i)].owner;
}

int DosArena::count_owned(uint16_t own) const {
    walk(chain_);
    return int(std::count_if(chain_.begin(), chain_.end(), [&](const Block& b) { return b.owner == own; }));
}

void DosArena::free_owned(uint16_t own) {
    // A list of its own is needed because free() refills chain_. Freeing also merges blocks, so
    // the search starts again from a new walk each time.
    std::vector<Block> chain;
    for (;;) {
        bool whole = walk(chain);
        auto it = std::find_if(chain.begin(), chain.end(), [&](const Block& b) { return b.owner == own; });
        if (it == chain.end() || !whole || free(it->seg()) != doserr::kNone) return;
    }
}

}  // namespace pc
