// SPDX-License-Identifier: GPL-2.0-or-later
// Video memory through the window at A000h: write modes, read modes, latches.
#include <array>
#include <vector>

#include "support/vga_fixture.h"

namespace {
using namespace testsupport;

// Every write lands at offset 200h, whose planes hold kOld, after the latches
// were loaded from offset 100h, which holds kLatch.
constexpr uint8_t kLatch[4] = {0x0F, 0xF0, 0xAA, 0x55};
constexpr uint8_t kOld[4] = {0x11, 0x22, 0x33, 0x44};

struct WriteCase {
    const char* what;
    uint8_t mode, reg3, set_reset, enable_sr, bit_mask, map_mask, cpu;
    std::array<uint8_t, 4> expect;
};

const WriteCase kWrites[] = {
    {"mode 0 plain", 0, 0x00, 0, 0, 0xFF, 0x0F, 0xC3, {0xC3, 0xC3, 0xC3, 0xC3}},
    {"mode 0 map mask", 0, 0x00, 0, 0, 0xFF, 0x05, 0xC3, {0xC3, 0x22, 0xC3, 0x44}},
    {"mode 0 bit mask keeps latched pixels", 0, 0x00, 0, 0, 0xF0, 0x0F, 0xFF, {0xFF, 0xF0, 0xFA, 0xF5}},
    {"mode 0 rotate 4", 0, 0x04, 0, 0, 0xFF, 0x0F, 0x12, {0x21, 0x21, 0x21, 0x21}},
    {"mode 0 rotate 1 wraps bit 0", 0, 0x01, 0, 0, 0xFF, 0x0F, 0x01, {0x80, 0x80, 0x80, 0x80}},
    {"mode 0 AND", 0, 0x08, 0, 0, 0xFF, 0x0F, 0x3C, {0x0C, 0x30, 0x28, 0x14}},
    {"mode 0 OR", 0, 0x10, 0, 0, 0xFF, 0x0F, 0x3C, {0x3F, 0xFC, 0xBE, 0x7D}},
    {"mode 0 XOR", 0, 0x18, 0, 0, 0xFF, 0x0F, 0xFF, {0xF0, 0x0F, 0x55, 0xAA}},
    {"mode 0 rotate 3 then AND", 0, 0x0B, 0, 0, 0xFF, 0x0F, 0xF0, {0x0E, 0x10, 0x0A, 0x14}},
    {"mode 0 set/reset all planes", 0, 0x00, 0x05, 0x0F, 0xFF, 0x0F, 0x00, {0xFF, 0x00, 0xFF, 0x00}},
    {"mode 0 set/reset planes 0-1 only", 0, 0x00, 0x01, 0x03, 0xFF, 0x0F, 0x3C, {0xFF, 0x00, 0x3C, 0x3C}},
    {"mode 0 set/reset XOR under bit mask", 0, 0x18, 0x0F, 0x0F, 0x0F, 0x0F, 0x00, {0x00, 0xFF, 0xA5, 0x5A}},
    {"mode 1 stores the latches", 1, 0x18, 0, 0, 0x0F, 0x0F, 0x99, {0x0F, 0xF0, 0xAA, 0x55}},
    {"mode 1 map mask", 1, 0x00, 0, 0, 0xFF, 0x02, 0x99, {0x11, 0xF0, 0x33, 0x44}},
    {"mode 2 colour", 2, 0x00, 0, 0, 0xFF, 0x0F, 0x05, {0xFF, 0x00, 0xFF, 0x00}},
    {"mode 2 bit mask", 2, 0x00, 0, 0, 0x81, 0x0F, 0x0A, {0x0E, 0xF1, 0x2A, 0xD5}},
    {"mode 2 does not rotate", 2, 0x03, 0, 0x0F, 0xFF, 0x0F, 0x0F, {0xFF, 0xFF, 0xFF, 0xFF}},
    {"mode 2 OR", 2, 0x10, 0, 0, 0xFF, 0x0F, 0x01, {0xFF, 0xF0, 0xAA, 0x55}},
    {"mode 3 CPU byte as mask", 3, 0x00, 0x0C, 0, 0xFF, 0x0F, 0xF0, {0x0F, 0x00, 0xFA, 0xF5}},
    {"mode 3 rotated and ANDed with bit mask", 3, 0x04, 0x0C, 0x0F, 0x3C, 0x0F, 0x0F, {0x0F, 0xC0, 0xBA, 0x75}},
};

// Set/reset, enable set/reset, rotate and function, mode, bit mask, map mask.
void program_registers(const WriteCase& c) {
    gc(0, c.set_reset);
    gc(1, c.enable_sr);
    gc(3, c.reg3);
    gc(5, c.mode);
    gc(8, c.bit_mask);
    seq(2, c.map_mask);
}

TEST(VgaWriteModes, TableOfCases) {
    for (const WriteCase& c : kWrites) {
        SCOPED_TRACE(c.what);
        pc::Machine m{pc::MachineConfig{}};
        m.make_current();
        set_mode(0x12);
        for (int k = 0; k < 4; ++k) {
            m.vga().set_plane_byte(k, 0x100, kLatch[k]);
            m.vga().set_plane_byte(k, 0x200, kOld[k]);
        }
        dos::peekb(0xA000, 0x100);
        program_registers(c);
        dos::pokeb(0xA000, 0x200, c.cpu);
        std::array<uint8_t, 4> got;
        for (int k = 0; k < 4; ++k) got[k] = m.vga().plane_byte(k, 0x200);
        EXPECT_EQ(got, c.expect);
    }
}

// A block written through the window (one call) leaves the planes and the
// latches as the same bytes written one at a time do, in every write mode,
// where the offset wraps at the end of the segment, where the block starts
// below the window or runs past its end, through a segment above A800h, and
// in text mode where the window is not decoded.
TEST(VgaWriteModes, BlockWritesMatchByteWrites) {
    std::vector<uint8_t> bytes(40);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37 + 5);
    struct Where {
        uint16_t seg, off;
    };
    const Where wheres[] = {{0xA000, 0x0100}, {0xA000, 0xFFEC}, {0x9FFF, 0x0008}, {0xAA3E, 0x0008}, {0xAFFF, 0x0008}};
    auto run = [&](const WriteCase& c, uint8_t mode, Where at, bool block) {
        pc::Machine m{pc::MachineConfig{}};
        m.make_current();
        set_mode(mode);
        for (int k = 0; k < 4; ++k)
            for (uint32_t o = 0; o < 0x10000; o += 7) m.vga().set_plane_byte(k, uint16_t(o), uint8_t(o * (k + 3)));
        dos::peekb(0xA000, 0x100);
        program_registers(c);
        if (block) {
            dos::far_write(dos::FarPtr(at.seg, at.off), bytes.data(), bytes.size());
        } else {
            for (size_t i = 0; i < bytes.size(); ++i) dos::pokeb(at.seg, uint16_t(at.off + i), bytes[i]);
        }
        std::vector<uint8_t> state;
        for (int k = 0; k < 4; ++k) {
            state.push_back(m.vga().latch(k));
            for (uint32_t o = 0; o < 0x10000; ++o) state.push_back(m.vga().plane_byte(k, uint16_t(o)));
        }
        state.insert(state.end(), m.mem().ram() + 0x9FF00, m.mem().ram() + 0xA0000);
        return state;
    };
    for (const WriteCase& c : kWrites)
        for (uint8_t mode : {uint8_t(0x12), uint8_t(0x03)})
            for (Where at : wheres) {
                SCOPED_TRACE(testing::Message()
                             << c.what << ", mode " << int(mode) << std::hex << ", at " << at.seg << ":" << at.off);
                EXPECT_TRUE(run(c, mode, at, true) == run(c, mode, at, false));
            }
}

class VgaMemory : public VgaTest {};

TEST_F(VgaMemory, EveryReadLoadsAllFourLatches) {
    set_planes(0x1234, {1, 2, 3, 4});
    gc(4, 2);
    EXPECT_EQ(dos::peekb(0xA000, 0x1234), 3);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(vga().latch(k), k + 1);
    // A read in read mode 1 loads them too.
    set_planes(0x10, {9, 8, 7, 6});
    gc(5, 0x08);
    dos::peekb(0xA000, 0x10);
    EXPECT_EQ(vga().latch(3), 6);
}

TEST_F(VgaMemory, LatchedCopyWithWriteModeOne) {
    set_planes(0x50, {0x12, 0x34, 0x56, 0x78});
    gc(5, 1);
    dos::pokeb(0xA000, 0x60, dos::peekb(0xA000, 0x50));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(vga().plane_byte(k, 0x60), vga().plane_byte(k, 0x50));
}

TEST_F(VgaMemory, PlainPathAgainAfterSpecialState) {
    // The plain state is kept on a fast path: leaving and re-entering it must
    // behave exactly like the general path.
    gc(8, 0x0F);
    gc(8, 0xFF);
    seq(2, 0x09);
    dos::pokeb(0xA000, 7, 0xA5);
    EXPECT_EQ(vga().plane_byte(0, 7), 0xA5);
    EXPECT_EQ(vga().plane_byte(1, 7), 0x00);
    EXPECT_EQ(vga().plane_byte(3, 7), 0xA5);
    seq(2, 0x00);
    dos::pokeb(0xA000, 7, 0xFF);
    EXPECT_EQ(vga().plane_byte(0, 7), 0xA5);
}

// Pixels (bits 7..0) of the planes below have colours 15 11 13 9 14 10 12 8.
struct ReadCase {
    uint8_t mode, read_map, compare, dont_care, expect;
};

TEST_F(VgaMemory, ReadModesTable) {
    set_planes(0x300, {0xF0, 0xCC, 0xAA, 0xFF});
    // clang-format off
    const ReadCase cases[] = {
        {0x00, 0, 0, 0, 0xF0},    {0x00, 1, 0, 0, 0xCC},    {0x00, 2, 0, 0, 0xAA},
        {0x00, 3, 0, 0, 0xFF},    {0x08, 0, 0x0B, 0x0F, 0x40}, {0x08, 0, 0x08, 0x0F, 0x01},
        {0x08, 0, 0x08, 0x08, 0xFF}, {0x08, 0, 0x03, 0x00, 0xFF}, {0x08, 0, 0x00, 0x01, 0x0F},
        {0x08, 0, 0x02, 0x06, 0x44},
    };
    // clang-format on
    for (const ReadCase& c : cases) {
        gc(5, c.mode);
        gc(4, c.read_map);
        gc(2, c.compare);
        gc(7, c.dont_care);
        EXPECT_EQ(dos::peekb(0xA000, 0x300), c.expect)
            << "mode " << int(c.mode) << " map " << int(c.read_map) << " compare " << int(c.compare) << " don't care "
            << int(c.dont_care);
    }
}

// A byte of the window is its linear address, whatever segment names it;
// and above the window, in the graphics mode, nothing answers.
TEST_F(VgaMemory, EverySegmentThatReachesTheWindowIsTheWindow) {
    struct {
        uint16_t seg, off;
        // clang-format off
        uint16_t window;  // offset in the planes
    } cases[] = {{0xAA3E, 0x0008, 0xA3E8}, {0xA800, 0x0000, 0x8000}, {0xAFFF, 0x000F, 0xFFFF},
                 {0x9FFF, 0x0010, 0x0000}, {0xA123, 0x4567, 0x5797}, {0xA000, 0xFFFF, 0xFFFF}};
    uint8_t v = 0x11;
    for (auto& c : cases) {
        // clang-format on
        dos::pokeb(c.seg, c.off, v);
        EXPECT_EQ(vga().plane_byte(2, c.window), v) << std::hex << c.seg << ":" << c.off;
        EXPECT_EQ(dos::peekb(0xA000, c.window), v) << std::hex << c.seg << ":" << c.off;
        vga().set_plane_byte(0, c.window, uint8_t(v + 1));
        EXPECT_EQ(dos::peekb(c.seg, c.off), uint8_t(v + 1)) << std::hex << c.seg << ":" << c.off;
        v = uint8_t(v + 0x22);
    }
    for (uint16_t seg : {uint16_t(0xB000), uint16_t(0xB800), uint16_t(0xBFFF)}) {
        dos::pokeb(seg, 0, 0x5A);
        EXPECT_EQ(dos::peekb(seg, 0), 0xFF) << std::hex << seg;
    }
}

TEST_F(VgaMemory, WindowIsNotDecodedInTextMode) {
    vga().set_plane_byte(0, 5, 0x42);
    set_mode(0x03);
    dos::pokeb(0xA000, 5, 0x99);
    EXPECT_EQ(dos::peekb(0xA000, 5), 0xFF);
    EXPECT_EQ(vga().plane_byte(0, 5), 0x42);
}

TEST_F(VgaMemory, WritesBumpTheGeneration) {
    uint64_t g = vga().generation();
    dos::pokeb(0xA000, 0, 1);
    EXPECT_GT(vga().generation(), g);
}

}  // namespace
