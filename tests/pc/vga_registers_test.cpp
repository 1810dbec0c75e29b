// SPDX-License-Identifier: GPL-2.0-or-later
// The register files, the DAC ports and Input Status 1 timing.
#include "support/vga_fixture.h"

namespace {
using namespace testsupport;

class VgaRegisters : public VgaTest {};

TEST_F(VgaRegisters, DisplayStartByByteAndWordOuts) {
    dos::outp(vga::kCrtcIndex, 0x0C);
    dos::outp(vga::kCrtcData, 0x12);
    dos::outp(vga::kCrtcIndex, 0x0D);
    dos::outp(vga::kCrtcData, 0x34);
    EXPECT_EQ(vga().display_start(), 0x1234);
    crtc(0x0C, 0x56);
    crtc(0x0D, 0x78);
    EXPECT_EQ(vga().display_start(), 0x5678);
    dos::outp(vga::kCrtcIndex, 0x0C);
    EXPECT_EQ(dos::inp(vga::kCrtcData), 0x56);
}

TEST_F(VgaRegisters, IndexedRegistersReadBack) {
    seq(2, 0x05);
    gc(8, 0x3C);
    dos::outp(vga::kSeqIndex, 2);
    EXPECT_EQ(dos::inp(vga::kSeqData), 0x05);
    dos::outp(vga::kGcIndex, 8);
    EXPECT_EQ(dos::inp(vga::kGcData), 0x3C);
    dos::outp(0x3C2, 0xE7);
    EXPECT_EQ(dos::inp(0x3CC), 0xE7);
}

TEST_F(VgaRegisters, CrtcRegistersZeroToSevenAreWriteProtected) {
    uint8_t before = vga().crtc_reg(1);
    crtc(0x01, 0x11);
    EXPECT_EQ(vga().crtc_reg(1), before);
    crtc(0x11, vga().crtc_reg(vga::kCrtcRetraceEnd) & 0x7F);
    crtc(0x01, 0x11);
    EXPECT_EQ(vga().crtc_reg(1), 0x11);
}

TEST_F(VgaRegisters, AttributeFlipFlopIsResetByInputStatus) {
    dos::inp(vga::kInputStatus1);
    dos::outp(vga::kAttrPort, 0x30);  // index: mode control, display on
    dos::inp(vga::kInputStatus1);     // back to index: the next byte is an index again
    dos::outp(vga::kAttrPort, 0x31);  // index: overscan
    dos::outp(vga::kAttrPort, 0x05);
    EXPECT_EQ(vga().attr_reg(vga::kAttrOverscan), 0x05);
    EXPECT_EQ(vga().attr_reg(vga::kAttrModeControl), 0x01);
    dos::outp(vga::kAttrPort, 0x31);
    EXPECT_EQ(dos::inp(vga::kAttrRead), 0x05);
}

TEST_F(VgaRegisters, PaletteRegistersTakeValuesOnlyWithTheDisplayOff) {
    dos::inp(vga::kInputStatus1);
    dos::outp(vga::kAttrPort, 0x23);  // palette 3, address source on: ignored
    dos::outp(vga::kAttrPort, 0x3F);
    EXPECT_EQ(vga().attr_reg(3), 0x03);
    dos::outp(vga::kAttrPort, 0x03);
    dos::outp(vga::kAttrPort, 0x3F);
    EXPECT_EQ(vga().attr_reg(3), 0x3F);
}

TEST_F(VgaRegisters, DacWriteAndReadIndicesStepThroughComponents) {
    dos::outp(vga::kDacWriteIndex, 5);
    for (uint8_t v : {1, 2, 3, 0xFF, 5, 6}) dos::outp(vga::kDacData, v);
    EXPECT_EQ(vga().dac(5, 0), 1);
    EXPECT_EQ(vga().dac(5, 2), 3);
    EXPECT_EQ(vga().dac(6, 0), 0x3F);  // six bits kept
    EXPECT_EQ(dos::inp(vga::kDacWriteIndex), 7);
    dos::outp(vga::kDacReadIndex, 5);
    EXPECT_EQ(dos::inp(vga::kDacReadIndex), 0x03);
    for (uint8_t v : {1, 2, 3, 0x3F, 5, 6}) EXPECT_EQ(dos::inp(vga::kDacData), v);
    // The write index wraps from 255 to 0.
    dos::outp(vga::kDacWriteIndex, 0xFF);
    for (int i = 0; i < 6; ++i) dos::outp(vga::kDacData, uint8_t(10 + i));
    EXPECT_EQ(vga().dac(255, 0), 10);
    EXPECT_EQ(vga().dac(0, 2), 15);
}

TEST_F(VgaRegisters, DacRegisterChangesOnlyWithItsThirdComponent) {
    uint8_t r = vga().dac(10, 0);
    dos::outp(vga::kDacWriteIndex, 10);
    dos::outp(vga::kDacData, 33);
    dos::outp(vga::kDacData, 34);
    EXPECT_EQ(vga().dac(10, 0), r);
    dos::outp(vga::kDacWriteIndex, 11);  // a new index starts again at red
    for (uint8_t v : {7, 8, 9}) dos::outp(vga::kDacData, v);
    EXPECT_EQ(vga().dac(10, 0), r);
    EXPECT_EQ(vga().dac(11, 0), 7);
}

// Input Status 1 at known machine times (a line is 31746.03 ns, a dot 39.68 ns).
TEST(VgaStatus, BitsAtKnownTimes) {
    struct {
        pc::Nanos t;
        uint8_t v;
    } cases[] = {
        {0, 0x00},          {25396, 0x00},     // line 0, last active dot
        {25397, 0x01},                         // line 0, dot 640: horizontal blanking
        {31746, 0x01},      {31747, 0x00},     // line 1 starts
        {3178572, 0x00},                       // line 100
        {15238095, 0x01},                      // line 479, blanking
        {15238096, 0x01},                      // line 480: below the picture
        {15555555, 0x01},   {15555556, 0x09},  // line 490: vertical retrace
        {15619047, 0x09},                      // line 491, last dot
        {15619048, 0x01},                      // line 492
        {16666666, 0x01},                      // line 524
        {16666667, 0x00},                      // frame 1, line 0
        {1000000000, 0x00},                    // frame 60 starts at one second
    };
    for (auto& c : cases) EXPECT_EQ(pc::Vga::status1_at(c.t), c.v) << "t=" << c.t;
}

TEST(VgaStatus, NextChange) {
    struct {
        pc::Nanos t, next;
    } cases[] = {
        {0, 25397},           {25397, 31747},
        {15231747, 15555556},  // line 479 blanking: nothing changes until the retrace
        {15555556, 15619048}, {15619048, 16666667},
    };
    for (auto& c : cases) EXPECT_EQ(pc::Vga::status1_next_change(c.t), c.next) << "t=" << c.t;
}

TEST_F(VgaRegisters, PollHintIsForInputStatusOnly) {
    EXPECT_EQ(vga().poll_hint(vga::kInputStatus1), pc::Vga::status1_next_change(m.now()));
    EXPECT_EQ(vga().poll_hint(vga::kSeqIndex), -1);
    EXPECT_EQ(vga().poll_hint(vga::kCrtcData), -1);
}

TEST_F(VgaRegisters, RetraceWaitEndsAtTheRetraceWithoutSpinning) {
    // A wait loop that polls 3DAh skips ahead, yet sees every change: it
    // finds the retrace within a few reads of its start.
    int reads = 0;
    while (!(dos::inp(vga::kInputStatus1) & vga::kStatusRetrace)) ++reads;
    EXPECT_TRUE(pc::Vga::status1_at(m.now()) & 0x08);
    EXPECT_LT(m.now() % 16666667 - 15555556, 3 * pc::kMicro);
    EXPECT_LT(reads, 20000);
    // Per-row waits for blanking see bit 0 each time, one row after another.
    pc::Nanos last = m.now();
    for (int row = 0; row < 5; ++row) {
        while (dos::inp(vga::kInputStatus1) & vga::kStatusBlanking) {}
        while (!(dos::inp(vga::kInputStatus1) & vga::kStatusBlanking)) {}
        EXPECT_TRUE(pc::Vga::status1_at(m.now()) & 0x01);
        EXPECT_GT(m.now(), last);
        last = m.now();
    }
}

}  // namespace
