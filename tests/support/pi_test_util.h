// SPDX-License-Identifier: GPL-2.0-or-later
// Hand-made Pi files for the picture tests: a bit writer with the code
// tables written out, a model of the colour lists to find a colour's index,
// the file header, and a machine that runs one decode and keeps what the
// decoder left behind (planes, work buffer, palette, console).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "opening/graphics/graphics.h"
#include "opening/image/image.h"
#include "pc/console.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "support/kit_test_util.h"

namespace testsupport {

// Bits most significant first; the last byte padded with zeros.
struct Bits {
    std::vector<uint8_t> bytes;
    int used = 8;
    Bits& put(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (used == 8) bytes.push_back(0), used = 0;
            if (v >> i & 1) bytes.back() |= uint8_t(0x80 >> used);
            ++used;
        }
        return *this;
    }
    Bits& str(const char* s) {  // "10 0 1": spaces ignored
        for (; *s; ++s)
            if (*s != ' ') put(*s == '1', 1);
        return *this;
    }
    // Colour code of list index i.
    Bits& index(int i) {
        if (i < 2) return put(2 | i, 2);
        if (i < 4) return put(i - 2, 3);
        if (i < 8) return put(0x08 | (i - 4), 5);
        return put(0x18 | (i - 8), 6);
    }
    Bits& pos(int code) { return code < 3 ? put(code, 2) : put(code == 3 ? 6 : 7, 3); }
    Bits& len(uint32_t n) {
        int k = 0;
        while ((n >> (k + 1)) != 0) ++k;
        if (k == 0) return put(0, 1);
        put((1u << k) - 1, k).put(0, 1);
        return put(n - (1u << k), k);
    }
};

// The colour lists as the decoder keeps them, to write colours by value.
struct Lists {
    uint8_t l[16][16];
    Lists() {
        for (int j = 0; j < 16; ++j)
            for (int e = 0; e < 16; ++e) l[j][e] = uint8_t((j - e) & 15);
    }
    int take(int before, int c) {
        int i = 0;
        while (l[before][i] != c) ++i;
        for (int k = i; k > 0; --k) l[before][k] = l[before][k - 1];
        l[before][0] = uint8_t(c);
        return i;
    }
};

// A stream writer that knows the colour lists and the last pixel written.
struct Stream {
    Bits b;
    Lists lists;
    int last = 0;
    Stream& colour(int c) {
        b.index(lists.take(last, c));
        last = c;
        return *this;
    }
    Stream& first_pair(int c1, int c2) { return colour(c1).colour(c2); }
    Stream& copy(int code, uint32_t n) {
        b.pos(code).len(n);
        return *this;
    }
    // Raw pairs after a copy with `code`; `last` must be set by the caller
    // when the copy changed the last pixel.
    Stream& raw(int code, std::vector<std::pair<int, int>> pairs) {
        b.pos(code);
        for (size_t i = 0; i < pairs.size(); ++i) {
            colour(pairs[i].first).colour(pairs[i].second);
            b.put(i + 1 < pairs.size(), 1);
        }
        return *this;
    }
};

struct Header {
    int width = 16, height = 4;
    std::vector<uint8_t> palette;  // 48 bytes; empty: a ramp 0x00, 0x10, ...
    bool default_palette = false;
    uint8_t planes = 4;
    std::string comment = "test";
    std::vector<uint8_t> dummy = {};
    std::vector<uint8_t> extension = {};
    const char* signature = "Pi";
};

inline std::vector<uint8_t> pi_file(const Header& h, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> f;
    f.reserve(128 + h.comment.size() + h.dummy.size() + h.extension.size() + data.size());
    f.push_back(uint8_t(h.signature[0])), f.push_back(uint8_t(h.signature[1]));
    f.insert(f.end(), h.comment.begin(), h.comment.end());
    f.push_back(0x1A);
    f.insert(f.end(), h.dummy.begin(), h.dummy.end());
    f.push_back(0x00);
    f.push_back(h.default_palette ? 0x80 : 0x00);
    f.push_back(1), f.push_back(1);  // aspect ratio
    f.push_back(h.planes);
    for (char c : std::string("TEST")) f.push_back(uint8_t(c));
    f.push_back(uint8_t(h.extension.size() >> 8)), f.push_back(uint8_t(h.extension.size()));
    f.insert(f.end(), h.extension.begin(), h.extension.end());
    f.push_back(uint8_t(h.width >> 8)), f.push_back(uint8_t(h.width));
    f.push_back(uint8_t(h.height >> 8)), f.push_back(uint8_t(h.height));
    if (!h.default_palette) {
        if (h.palette.empty())
            for (int i = 0; i < 48; ++i) f.push_back(uint8_t((i / 3) << 4 | (i % 3)));
        else f.insert(f.end(), h.palette.begin(), h.palette.end());
    }
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// One decode inside a fresh machine.
struct Job {
    std::vector<uint8_t> file;
    bool write_file = true;  // as "PIC.GRA" on drive C:
    const char* name = "PIC.GRA";
    bool from_memory = false;  // OPFLG high byte: the image at CBUF
    bool vram = false;         // OPFLG low byte
    uint16_t lx = 2, ly = 4;   // the GBH (vram: the screen's 80 x 400)
    uint16_t x = 0, y = 0;
    uint16_t bufsiz = 0x4000;
    uint16_t vram_offset = 0;
    uint8_t fill = 0x00;           // planes (and video memory) before the decode
    std::vector<uint8_t> stale;    // the input block before the decode, as an earlier load left it
    std::function<void()> before;  // inside the program, before the decode
};

struct Outcome {
    int16_t result = 0;
    opening::GBH gbh{};
    std::vector<uint8_t> planes[4];  // GBH planes, lx * ly each
    std::vector<uint8_t> work;       // the work buffer afterwards
    pc::ProgramResult program;
    std::string console;
    // Colour index of pixel (x, y) of the GBH planes.
    int pixel(int x, int y) const {
        int c = 0;
        for (int k = 0; k < 4; ++k)
            if (planes[k][size_t(y) * gbh.lx + x / 8] & (0x80 >> (x % 8))) c |= 1 << k;
        return c;
    }
};

inline std::function<void()>& program_body() {
    static std::function<void()> fn;
    return fn;
}
inline int program_main(int, char**) {
    program_body()();
    return 0;
}

// Runs the decode; `m_out` (optional) keeps the machine for video memory checks.
inline Outcome decode(const Job& job, std::unique_ptr<pc::Machine>* m_out = nullptr) {
    testsupport::TempFolder dir;
    if (job.write_file) gamekit::write_bytes(dir.path + "/" + job.name, job.file);
    pc::MachineConfig cfg;
    cfg.data_dir = dir.path;
    auto m = std::make_unique<pc::Machine>(cfg);
    m->make_current();
    Outcome out;
    program_body() = [&] {
        if (job.vram) {
            dos::REGS r{};
            r.x.ax = 0x0012;  // mode 12h
            dos::int86(0x10, &r, &r);
        }
        dos::FarPtr work = dos::farmalloc(job.bufsiz ? job.bufsiz : 16);
        dos::_fmemset(work, 0xEE, job.bufsiz);
        if (!job.stale.empty())
            dos::far_write(work + opening::PI_INPUT, job.stale.data(),
                           std::min<size_t>(job.stale.size(), size_t(job.bufsiz - opening::PI_INPUT)));
        opening::GBH& g = out.gbh;
        g = {};
        g.lx = job.vram ? 80 : job.lx;
        g.ly = job.vram ? 400 : job.ly;
        uint32_t plane = uint32_t(g.lx) * g.ly;
        uint16_t* segs[4] = {&g.pb, &g.pr, &g.pg, &g.pe};
        for (auto* s : segs) {
            if (job.vram) {
                *s = uint16_t(0xA800 + (s - &g.pb) * 0x800);
                continue;
            }
            dos::FarPtr p = dos::farmalloc(plane ? plane : 1);
            dos::_fmemset(p, job.fill, plane);
            *s = p.seg;
        }
        if (job.vram)
            for (int k = 0; k < 4; ++k)
                for (uint32_t o = 0; o < 0x10000; ++o) m->vga().set_plane_byte(k, uint16_t(o), job.fill);
        dos::FarPtr image;
        if (job.from_memory) {
            image = dos::farmalloc(uint32_t(job.file.size()) + 16);
            dos::far_write(image, job.file.data(), job.file.size());
        }
        opening::_vram_offset = job.vram_offset;
        if (job.before) job.before();
        out.result = opening::_gPiLoad(&g, job.name, work.seg, job.bufsiz, job.x, job.y, 100, 0,
                                       uint16_t((job.from_memory ? 0x100 : 0) | (job.vram ? 1 : 0)), image);
        out.work.resize(job.bufsiz);
        dos::far_read(out.work.data(), work, job.bufsiz);
        for (int k = 0; k < 4 && !job.vram; ++k) {
            out.planes[k].resize(plane);
            dos::far_read(out.planes[k].data(), dos::FarPtr(*segs[k], 0), plane);
            dos::farfree(dos::FarPtr(*segs[k], 0));
        }
        if (job.from_memory) dos::farfree(image);
        dos::farfree(work);
    };
    out.program = m->run_program("T", program_main, {});
    out.console = m->console().raw();
    if (m_out) *m_out = std::move(m);
    return out;
}

}  // namespace testsupport
