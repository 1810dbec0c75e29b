// SPDX-License-Identifier: GPL-2.0-or-later
// The video BIOS: INT 10h mode set (03h and 12h), cursor, teletype, mode
// query, palette and DAC services and the display combination query, with
// the video fields of the BIOS data area at 40:49-40:89.
#include <cstring>

#include "pc/vga.h"
#include "pc/vga_dbcs.h"
#include "pc/vga_ports.h"

namespace pc {

using namespace vga;

namespace {

// Default register set of a mode, as the BIOS loads it.
struct ModeRegs {
    uint8_t misc;
    uint8_t seq[5];
    uint8_t crtc[25];
    uint8_t gc[9];
    uint8_t attr[21];
};

// 80 x 25 colour text, 16-line cells.
constexpr ModeRegs kMode03 = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
};

// 640 x 480, 16 colours in four planes.
constexpr ModeRegs kMode12 = {
    0xE3,
    {0x03, 0x01, 0x0F, 0x00, 0x06},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x01, 0x00, 0x0F, 0x00, 0x00},
};

constexpr uint16_t kBda = 0x0040;
constexpr int kColumns = 80;
constexpr int kCellHeight = 16;
constexpr uint32_t kTextSize = 0x8000;  // B8000h-BFFFFh

int text_rows(uint8_t mode) { return mode == 0x12 ? 30 : 25; }
// Where a text cell lies in text memory: pages of 4 KB.
uint32_t text_offset(uint8_t page, int row, int col) {
    return (page * 0x1000u + uint32_t(row * kColumns + col) * 2) & (kTextSize - 1);
}

uint32_t expand(uint8_t bits) {
    return (bits & 1 ? 0x000000FFu : 0) | (bits & 2 ? 0x0000FF00u : 0) | (bits & 4 ? 0x00FF0000u : 0) |
           (bits & 8 ? 0xFF000000u : 0);
}

void int10_palette(Machine& m, dos::IntFrame& f);

void int10(dos::IntFrame& f) {
    Machine& m = Machine::current();
    Vga& v = m.vga();
    Memory& mem = m.mem();
    uint8_t page = f.r.h.bh & 7;
    switch (f.r.h.ah) {
        case 0x00: v.set_mode(f.r.h.al & 0x7F, !(f.r.h.al & 0x80)); break;  // set video mode
        case 0x01: {  // cursor shape: CH start line (bit 5: hidden), CL end line
            mem.write16(kBda, 0x60, f.r.x.cx);
            uint8_t start = f.r.h.ch & 0x1F, end = f.r.h.cl & 0x1F;
            if (end <= 7 && start <= 7) {  // given for 8-line cells: scale to 16
                start = uint8_t(start * 2 + 1);
                end = uint8_t(end * 2);
            }
            v.set_cursor_shape(uint8_t((f.r.h.ch & 0x60) | start), end);
            break;
        }
        case 0x02: {  // set cursor position
            mem.write8(kBda, uint16_t(0x50 + page * 2), f.r.h.dl);
            mem.write8(kBda, uint16_t(0x51 + page * 2), f.r.h.dh);
            if (page == mem.read8(kBda, 0x62))
                v.set_cursor_location(uint16_t(text_offset(page, f.r.h.dh, f.r.h.dl) / 2));
            break;
        }
        case 0x03:  // cursor position and shape
            f.r.h.dl = mem.read8(kBda, uint16_t(0x50 + page * 2));
            f.r.h.dh = mem.read8(kBda, uint16_t(0x51 + page * 2));
            f.r.x.cx = mem.read16(kBda, 0x60);
            break;
        case 0x0E: v.teletype(f.r.h.al, mem.read8(kBda, 0x62), f.r.h.bl); break;  // teletype output
        case 0x0F:                                                                // current video mode
            f.r.h.al = uint8_t(mem.read8(kBda, 0x49) | (mem.read8(kBda, 0x87) & 0x80));
            f.r.h.ah = uint8_t(mem.read16(kBda, 0x4A));
            f.r.h.bh = mem.read8(kBda, 0x62);
            break;
        case 0x10: int10_palette(m, f); break;  // palette functions
        case 0x1A:                              // display combination: VGA with a colour analogue display
            if (f.r.h.al == 0x00) {
                f.r.h.al = 0x1A;
                f.r.h.bl = 0x08;
                f.r.h.bh = 0x00;
            }
            break;
        default: break;  // includes 18h: no national font service here
    }
}

// AH = 10h: palette registers and DAC.
void int10_palette(Machine& m, dos::IntFrame& f) {
    Vga& v = m.vga();
    Memory& mem = m.mem();
    uint16_t es = f.s.es, dx = f.r.x.dx;
    switch (f.r.h.al) {
        case 0x00:  // palette register BL = BH
            if (f.r.h.bl < 16 || f.r.h.bl == 0x11) v.set_attr_reg(f.r.h.bl, f.r.h.bh);
            break;
        case 0x01: v.set_attr_reg(0x11, f.r.h.bh); break;  // overscan register
        case 0x02:                                         // 16 palette registers and the overscan from ES:DX
            for (int i = 0; i < 16; ++i) v.set_attr_reg(i, mem.read8(es, uint16_t(dx + i)));
            v.set_attr_reg(0x11, mem.read8(es, uint16_t(dx + 16)));
            break;
        case 0x03: {  // BL 0: background intensity, 1: blink
            uint8_t mc = v.attr_reg(0x10);
            v.set_attr_reg(0x10, f.r.h.bl & 1 ? mc | 0x08 : mc & ~0x08);
            break;
        }
        case 0x07:  // read a palette register
            if (f.r.h.bl <= 0x14) f.r.h.bh = v.attr_reg(f.r.h.bl);
            break;
        case 0x08: f.r.h.bh = v.attr_reg(0x11); break;  // read the overscan register
        case 0x09:                                      // read all palette registers and the overscan into ES:DX
            for (int i = 0; i < 16; ++i) mem.write8(es, uint16_t(dx + i), v.attr_reg(i));
            mem.write8(es, uint16_t(dx + 16), v.attr_reg(0x11));
            break;
        case 0x10: v.set_dac(f.r.x.bx & 0xFF, f.r.h.dh, f.r.h.ch, f.r.h.cl); break;  // set one DAC register
        case 0x12:  // CX registers from BX, three bytes each from ES:DX
            for (unsigned i = 0; i < f.r.x.cx; ++i) {
                uint16_t o = uint16_t(dx + 3 * i);
                v.set_dac(int((f.r.x.bx + i) & 0xFF), mem.read8(es, o), mem.read8(es, uint16_t(o + 1)),
                          mem.read8(es, uint16_t(o + 2)));
            }
            break;
        case 0x15:  // read one DAC register
            f.r.h.dh = v.dac(f.r.x.bx, 0);
            f.r.h.ch = v.dac(f.r.x.bx, 1);
            f.r.h.cl = v.dac(f.r.x.bx, 2);
            break;
        case 0x17:  // read a block of DAC registers
            for (unsigned i = 0; i < f.r.x.cx; ++i)
                for (int c = 0; c < 3; ++c)
                    mem.write8(es, uint16_t(dx + 3 * i + c), v.dac(int((f.r.x.bx + i) & 0xFF), c));
            break;
        default: break;
    }
}

}  // namespace

Vga::Vga(Machine& m) : m_(m), planes_(4 * kPlaneSize, 0) {
    m.map_ports(kAttrPort, kGcData, this);
    m.map_ports(kCrtcIndex, kCrtcData, this);
    m.map_ports(kInputStatus1, kInputStatus1, this);
    m.set_vector(0x10, m.bios_isr(&int10));
    set_mode(0x03, true);  // as the power-on self test leaves it
}

void Vga::set_mode(uint8_t mode, bool clear) {
    if (mode != 0x03 && mode != 0x12) return;
    const ModeRegs& r = mode == 0x12 ? kMode12 : kMode03;
    misc_ = r.misc;
    std::memset(seq_, 0, sizeof seq_);
    std::memset(crtc_, 0, sizeof crtc_);
    std::memset(gc_, 0, sizeof gc_);
    std::memset(attr_, 0, sizeof attr_);
    std::memcpy(seq_, r.seq, sizeof r.seq);
    std::memcpy(crtc_, r.crtc, sizeof r.crtc);
    std::memcpy(gc_, r.gc, sizeof r.gc);
    std::memcpy(attr_, r.attr, sizeof r.attr);
    seq_index_ = gc_index_ = crtc_index_ = 0;
    latched_start_ = display_start();  // the new timing starts with the new start
    start_written_at_ = m_.now();
    attr_index_ = 0x20;  // palette address source set: the display runs
    attr_data_next_ = false;

    // The 64 colours of the EGA: bits 5-0 of the index are r g b R G B, a
    // primary bit worth 2/3 and a secondary one 1/3 of full intensity.
    // Modes 3 and 12h load these 64 entries; 64-255 keep their values.
    for (int i = 0; i < 64; ++i) {
        auto level = [i](int primary, int secondary) {
            return uint8_t(42 * ((i >> primary) & 1) + 21 * ((i >> secondary) & 1));
        };
        set_dac(i, level(2, 5), level(1, 4), level(0, 3));
    }
    pel_mask_ = 0xFF;
    dac_write_index_ = dac_read_index_ = dac_write_step_ = dac_read_step_ = 0;
    dac_reading_ = false;

    if (clear) {
        if (mode == 0x12) {
            std::fill(planes_.begin(), planes_.end(), 0);
        } else {
            uint8_t* t = m_.mem().ram() + Memory::kTextBase;
            for (uint32_t i = 0; i < kTextSize; i += 2) {
                t[i] = 0x20;
                t[i + 1] = 0x07;
            }
        }
    }
    mode_ = mode;
    m_.mem().set_text_mapped(mode == 0x03);
    update_write_path();
    write_bda_for_mode();
    uint8_t& info = m_.mem().ram()[0x487];  // bit 7: memory kept at the last mode set
    info = uint8_t((info & 0x7F) | (clear ? 0 : 0x80));
    ++generation_;
}

void Vga::write_bda_for_mode() {
    Memory& mem = m_.mem();
    mem.write8(kBda, 0x49, mode_);
    mem.write16(kBda, 0x4A, kColumns);
    mem.write16(kBda, 0x4C, mode_ == 0x12 ? 0xA000 : 0x1000);
    mem.write16(kBda, 0x4E, 0);
    for (int p = 0; p < 8; ++p) mem.write16(kBda, uint16_t(0x50 + 2 * p), 0);
    mem.write16(kBda, 0x60, 0x0607);
    mem.write8(kBda, 0x62, 0);
    mem.write16(kBda, 0x63, kCrtcIndex);  // the CRT controller's port
    mem.write8(kBda, 0x84, uint8_t(text_rows(mode_) - 1));
    mem.write16(kBda, 0x85, kCellHeight);
    mem.write8(kBda, 0x87, 0x60);
    mem.write8(kBda, 0x89, 0x11);
}

void Vga::tty_output(uint8_t ch) { teletype(ch, m_.mem().read8(kBda, 0x62), 0x07); }

// One character at the cursor of `page`: BEL is ignored, BS, CR and LF move
// the cursor, anything else is drawn; the screen scrolls up at the bottom.
void Vga::teletype(uint8_t ch, uint8_t page, uint8_t colour) {
    Memory& mem = m_.mem();
    page &= 7;
    int rows = text_rows(mode_);
    uint16_t at = uint16_t(0x50 + 2 * page);
    int col = mem.read8(kBda, at), row = mem.read8(kBda, uint16_t(at + 1));
    if (col >= kColumns) col = kColumns - 1;
    if (row >= rows) row = rows - 1;
    switch (ch) {
        case 0x07: break;  // bell
        case 0x08:         // backspace
            if (col > 0) --col;
            break;
        case 0x0D: col = 0; break;
        case 0x0A: ++row; break;
        default:
            if (mode_ == 0x12) teletype_graphics(ch, colour, row, col);
            else teletype_text(ch, page, row, col);
            if (++col == kColumns) {
                col = 0;
                ++row;
            }
            break;
    }
    if (row == rows) {
        row = rows - 1;
        if (mode_ == 0x12) {
            const size_t line = kColumns * kCellHeight;  // one text row of plane bytes
            const size_t screen = size_t(rows) * line;
            for (int k = 0; k < 4; ++k) {
                std::memmove(plane(k), plane(k) + line, screen - line);
                std::memset(plane(k) + screen - line, 0, line);
            }
        } else {
            // The new bottom row takes the attribute found at the cursor.
            uint8_t* t = mem.ram() + Memory::kTextBase;
            auto cell = [page](int r, int c) { return text_offset(page, r, c); };
            uint8_t attr = t[cell(row, col) + 1];
            for (int r = 0; r < rows - 1; ++r)
                for (int c = 0; c < kColumns; ++c) {
                    t[cell(r, c)] = t[cell(r + 1, c)];
                    t[cell(r, c) + 1] = t[cell(r + 1, c) + 1];
                }
            for (int c = 0; c < kColumns; ++c) {
                t[cell(rows - 1, c)] = ' ';
                t[cell(rows - 1, c) + 1] = attr;
            }
        }
    }
    mem.write8(kBda, at, uint8_t(col));
    mem.write8(kBda, uint16_t(at + 1), uint8_t(row));
    if (page == mem.read8(kBda, 0x62)) set_cursor_location(uint16_t(text_offset(page, row, col) / 2));
    ++generation_;
}

void Vga::teletype_text(uint8_t ch, uint8_t page, int row, int col) {
    m_.mem().ram()[Memory::kTextBase + text_offset(page, row, col)] = ch;
}

// Code page 932 as DOS/V draws it: a lead byte is drawn as it stands, and
// when its trail byte follows at the next column, both cells become the
// 16 x 16 character; A1h-DFh are the half-width katakana.
void Vga::teletype_graphics(uint8_t ch, uint8_t colour, int row, int col) {
    const uint8_t* wide = lead_.row == row && lead_.col + 1 == col ? cp932_wide_glyph(lead_.ch, ch) : nullptr;
    if (wide) {
        if (lead_.colour & 0x80) draw_cell(glyph(lead_.ch), 1, lead_.colour, row, lead_.col);  // XORed off again
        draw_cell(wide, 2, colour, row, lead_.col);
        draw_cell(wide + 1, 2, colour, row, col);
        lead_ = {};
        return;
    }
    const uint8_t* kana = cp932_kana_glyph(ch);
    draw_cell(kana ? kana : glyph(ch), 1, colour, row, col);
    lead_ = cp932_lead(ch) ? Lead{ch, colour, row, col} : Lead{};
}

// A glyph's 16 rows (`step` bytes apart) straight into the planes: colour
// bits 0-3 where the glyph is set, 0 elsewhere; with bit 7 of the colour it
// is XORed on instead.
void Vga::draw_cell(const uint8_t* rows, int step, uint8_t colour, int row, int col) {
    uint32_t fg = expand(colour & 0x0F);
    for (int y = 0; y < kCellHeight; ++y) {
        uint32_t bits = fg & (rows[y * step] * 0x01010101u);
        uint32_t at = uint32_t((row * kCellHeight + y) * kColumns + col);
        put_word(at, colour & 0x80 ? word_at(at) ^ bits : bits);
    }
}

}  // namespace pc
