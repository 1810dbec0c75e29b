// SPDX-License-Identifier: GPL-2.0-or-later
// The VGA adapter at register level, and the video BIOS (INT 10h).
//
// The adapter is split by part: video memory with its latches and write and
// read modes (vga_memory.cpp), the register files behind the I/O ports
// (vga_registers.cpp), the DAC (vga_dac.cpp), the display as RGB
// (vga_render.cpp) and the BIOS services (video_bios.cpp).
//
// Planar modes only: chain-4 and odd/even addressing are not modelled. Text
// mode 3 keeps its characters in ordinary RAM at B8000h, apart from the planes.
#pragma once
#include <cstdint>
#include <vector>

#include "pc/machine.h"
#include "pc/vga_ports.h"

namespace pc {

// What the display shows, as a colour code (0-15) a pixel and the colours
// the codes stand for, kept by a front end from one frame to the next:
// Vga::update renders again only the lines whose video memory changed, and
// when the display start moved it moves the lines rendered already.
class DisplayFrame {
public:
    static constexpr int kRedrawn = -1;
    int width() const { return width_; }
    int height() const { return height_; }
    const uint8_t* row(int y) const { return codes_.data() + size_t(y) * width_; }
    // 0xFFRRGGBB of each colour code.
    const uint32_t* colours() const { return colours_; }
    // Of the last update: whether the size or the colours changed, and for
    // each row the row of the frame before whose codes it shows now (y
    // itself when the row is unchanged), or kRedrawn.
    bool resized() const { return resized_; }
    bool recoloured() const { return recoloured_; }
    int source(int y) const { return source_[size_t(y)]; }
    // The frame set from codes, as a front end without a VGA has them (and tests).
    void set(int width, int height, const uint8_t* codes, const uint32_t colours[16]);

private:
    friend class Vga;
    // Resized when w x h is not the size already; the colours changed when they differ.
    void begin(int w, int h, const uint32_t colours[16]);
    // Row y rendered anew as `codes`: unchanged if it equals what the row showed.
    void put_row(int y, const uint8_t* codes);

    int width_ = 0, height_ = 0;
    std::vector<uint8_t> codes_, before_;  // before_: the codes before an update that moves rows
    std::vector<int> source_;
    uint32_t colours_[16] = {};
    bool resized_ = true, recoloured_ = true;
    // Mode 12h: the start and the line length the rows were rendered with,
    // and the bytes of the planes they were rendered from (at their own offsets).
    bool planar_ = false;
    uint32_t start_ = 0, stride_ = 0;
    std::vector<uint8_t> planes_;
};

class Vga : public PortHandler {
public:
    explicit Vga(Machine& m);

    // The memory window A0000h-AFFFFh (offset 0-FFFFh); reads load the latches.
    uint8_t mem_read(uint32_t offset);
    void mem_write(uint32_t offset, uint8_t v);
    // n bytes written in increasing order from `offset` (wrapping in the
    // window), as n calls of mem_write would write them.
    void mem_write_block(uint32_t offset, const uint8_t* v, size_t n);
    // Text memory at B8000h was written.
    void text_touched() { ++generation_; }

    uint8_t port_in(uint16_t port) override;
    void port_out(uint16_t port, uint8_t v) override;
    void port_out_word(uint16_t port, uint16_t v) override;
    // A word to the sequencer (3C4h) or the graphics controller (3CEh):
    // index, then data.
    void index_data_out(uint16_t port, uint16_t v) {
        if (port == vga::kSeqIndex) {
            seq_index_ = v & 7;
            return seq_write(uint8_t(v >> 8));
        }
        gc_index_ = v & 15;
        gc_write(uint8_t(v >> 8));
    }
    // Input Status 1 (3DAh) is waited on: when its value next changes.
    Nanos poll_hint(uint16_t port) const override;

    // Video BIOS teletype output of one console byte at the cursor.
    void tty_output(uint8_t ch);

    // State, for the report, the display and tests.
    uint8_t video_mode() const { return mode_; }
    uint16_t display_start() const;  // CRTC 0Ch/0Dh
    // The start the frame on the screen now was drawn from: the CRT
    // controller takes 0Ch/0Dh at the start of each vertical retrace.
    uint16_t shown_start() const { return shown_start_at(m_.now()); }
    uint8_t plane_byte(int plane, uint16_t off) const;
    void set_plane_byte(int plane, uint16_t off, uint8_t v);
    // Bumped whenever what the display shows may have changed.
    uint64_t generation() const { return generation_ + (start_latched_since_write(m_.now()) ? 1 : 0); }
    // What the display shows now, as 8-bit RGB rows: 640 x 480 in mode 12h,
    // 640 x 400 in text mode.
    void render(std::vector<uint8_t>& rgb, int& width, int& height) const;
    // The same as RGBA words, 0xAABBGGRR (the bytes R, G, B, A in the memory
    // of a little-endian host), alpha opaque.
    void render_rgba(std::vector<uint32_t>& rgba, int& width, int& height) const;
    // Brings `f` up to what the display shows now, rendering only what changed.
    void update(DisplayFrame& f) const;
    // The 16 rows of a character of the 8 x 16 text font (code page 437).
    static const uint8_t* glyph(uint8_t ch);

    uint8_t latch(int plane) const { return uint8_t(latch_ >> (8 * (plane & 3))); }
    uint8_t seq_reg(int i) const { return seq_[i & 7]; }
    uint8_t gc_reg(int i) const { return gc_[i & 15]; }
    uint8_t crtc_reg(int i) const { return crtc_[i & 31]; }
    uint8_t attr_reg(int i) const { return attr_[i & 31]; }
    uint8_t misc_output() const { return misc_; }
    // DAC entry `i`, component 0 red, 1 green, 2 blue (6-bit).
    uint8_t dac(int i, int c) const { return dac_[i & 255][c % 3]; }
    void set_dac(int i, uint8_t r, uint8_t g, uint8_t b);
    // Input Status 1 at machine time t, and when it next differs from that.
    static uint8_t status1_at(Nanos t);
    static Nanos status1_next_change(Nanos t);

    // For the video BIOS: program a mode's default register set, palette and
    // DAC; `clear` also clears video memory.
    void set_mode(uint8_t mode, bool clear);
    void set_attr_reg(int i, uint8_t v);
    void set_cursor_location(uint16_t cell);            // CRTC 0Eh/0Fh
    void set_cursor_shape(uint8_t start, uint8_t end);  // CRTC 0Ah/0Bh
    // Teletype: one character at the cursor of `page`, colour for graphics.
    void teletype(uint8_t ch, uint8_t page, uint8_t colour);

private:
    // vga_memory.cpp
    void update_write_path();
    // The map mask as a byte mask: bit k of seq 2 fills byte k.
    void update_map_mask() {
        uint32_t b = seq_[vga::kSeqMapMask] & 0x0Fu;
        map_mask32_ = ((b | b << 7 | b << 14 | b << 21) & 0x01010101u) * 0xFFu;
        // clang-format off
        one_plane_ = b == 1 ? 0 : b == 2 ? 1 : b == 4 ? 2 : b == 8 ? 3 : -1;
        // clang-format on
    }
    uint32_t write_data(uint8_t v) const;
    uint8_t read_data(uint32_t planes) const;
    bool window_decoded() const { return (gc_[vga::kGcMisc] & 0x0C) <= 0x04; }  // memory map: A0000h
    // vga_registers.cpp
    void crtc_write(uint8_t index, uint8_t v);
    // Only the map mask (2) and the graphics controller's 1, 3, 5, 6 and 8
    // shape CPU writes.
    void seq_write(uint8_t v) {
        seq_[seq_index_] = v;
        if (seq_index_ == vga::kSeqMapMask) update_map_mask();
    }
    void gc_write(uint8_t v) {
        gc_[gc_index_] = v;
        if ((0x16A >> gc_index_) & 1) update_write_path();
    }
    uint16_t shown_start_at(Nanos t) const;
    bool start_latched_since_write(Nanos t) const;
    void attr_write(uint8_t v);
    // vga_dac.cpp
    uint8_t dac_in(uint16_t port);
    void dac_out(uint16_t port, uint8_t v);
    // vga_render.cpp
    // Pixels of `Bytes` bytes (3: RGB, 4: RGBA) into `out`, sized already.
    template <int Bytes>
    void render_pixels(uint8_t* out) const;
    template <int Bytes>
    void render_graphics(uint8_t* out, const uint8_t lut[16][4]) const;
    template <int Bytes>
    void render_text(uint8_t* px, const uint8_t lut[16][4]) const;
    void dac_rgb(uint8_t index, uint8_t* out) const;
    void colour_table(uint8_t lut[16][3]) const;
    void update_planar(DisplayFrame& f) const;
    // The 640 colour codes of the mode 12h line at offset `line` of the planes.
    void planar_line(uint32_t line, uint8_t* codes) const;
    // Whether the planes' bytes of the line at `line` are those `f` holds.
    bool line_kept(const DisplayFrame& f, uint32_t line) const;
    // video_bios.cpp
    void teletype_text(uint8_t ch, uint8_t page, int row, int col);
    void teletype_graphics(uint8_t ch, uint8_t colour, int row, int col);
    void draw_cell(const uint8_t* rows, int step, uint8_t colour, int row, int col);
    void write_bda_for_mode();

    Machine& m_;
    uint8_t mode_ = 3;
    uint64_t generation_ = 0;

    // Video memory: four planes of 64 KB one after the other.
    static constexpr size_t kPlaneSize = 0x10000;
    std::vector<uint8_t> planes_;
    uint8_t* plane(int k) { return planes_.data() + size_t(k) * kPlaneSize; }
    const uint8_t* plane(int k) const { return planes_.data() + size_t(k) * kPlaneSize; }
    // The four plane bytes at an offset as a word, byte k from plane k.
    uint32_t word_at(uint32_t off) const {
        const uint8_t* p = planes_.data() + off;
        return p[0] | uint32_t(p[kPlaneSize]) << 8 | uint32_t(p[2 * kPlaneSize]) << 16 |
               uint32_t(p[3 * kPlaneSize]) << 24;
    }
    void put_word(uint32_t off, uint32_t w) {
        uint8_t* p = planes_.data() + off;
        p[0] = uint8_t(w), p[kPlaneSize] = uint8_t(w >> 8), p[2 * kPlaneSize] = uint8_t(w >> 16),
        p[3 * kPlaneSize] = uint8_t(w >> 24);
    }
    uint32_t latch_ = 0;
    // Set while writes are plain (mode 0, no rotate, replace, no set/reset,
    // bit mask FFh) and take the short path; the map mask as a byte mask.
    bool fast_write_ = true;
    uint32_t map_mask32_ = 0xFFFFFFFF;
    int one_plane_ = -1;  // the plane when the map mask names exactly one, else -1

    // Sequencer (3C4h/3C5h): [2] map mask, [4] memory mode.
    uint8_t seq_index_ = 0, seq_[8] = {};
    // Graphics controller (3CEh/3CFh): [0] set/reset, [1] enable set/reset,
    // [2] colour compare, [3] data rotate (function in bits 3-4, rotate count
    // in 0-2), [4] read map select, [5] graphics mode (write mode in bits 0-1,
    // read mode in bit 3), [6] miscellaneous (memory map in bits 2-3),
    // [7] colour don't care, [8] bit mask.
    uint8_t gc_index_ = 0, gc_[16] = {};
    // CRTC (3D4h/3D5h): [07h] overflow, [0Ah]/[0Bh] cursor start/end,
    // [0Ch]/[0Dh] start address high/low, [0Eh]/[0Fh] cursor location,
    // [11h] vertical retrace end (bit 7 write-protects 00h-07h), [13h] offset
    // (words per row).
    uint8_t crtc_index_ = 0, crtc_[32] = {};
    // The display start taken at the last retrace before 0Ch/0Dh were last
    // written, and when that write was.
    uint16_t latched_start_ = 0;
    Nanos start_written_at_ = 0;
    // Attribute controller (3C0h/3C1h): [00h-0Fh] palette, [10h] mode control
    // (bit 3 blink, bit 7 palette bits 5-4 from colour select), [11h]
    // overscan, [12h] colour plane enable, [14h] colour select.
    uint8_t attr_index_ = 0, attr_[32] = {};
    bool attr_data_next_ = false;  // the 3C0h flip-flop: false = index next
    uint8_t misc_ = 0x67;
    uint8_t feature_ = 0;

    uint8_t dac_[256][3] = {};
    uint8_t pel_mask_ = 0xFF;
    uint8_t dac_write_index_ = 0, dac_read_index_ = 0;
    uint8_t dac_write_step_ = 0, dac_read_step_ = 0;
    uint8_t dac_pending_[3] = {};
    bool dac_reading_ = false;  // last address written was the read index (3C7h)
    // The code page 932 lead byte the graphics teletype drew last, where and
    // how, until its trail byte makes it one double-width character.
    struct Lead {
        uint8_t ch = 0, colour = 0;
        int row = -1, col = -1;
    } lead_;
};

}  // namespace pc
