// SPDX-License-Identifier: GPL-2.0-or-later
// The display as RGB: the planes (mode 12h) or the text cells (mode 3) seen
// through the attribute controller's palette and the DAC; and as colour
// codes kept up to date line by line.
#include <algorithm>
#include <cstring>

#include "pc/vga.h"
#include "pc/vga_dbcs.h"
#include "pc/vga_ports.h"

namespace pc {

namespace {
const uint8_t kFont[256][16] = {
#include "vga_font.inc"
};
constexpr int kWidth = 640;
}  // namespace

const uint8_t* Vga::glyph(uint8_t ch) { return kFont[ch]; }

// A DAC register through the PEL mask, its 6-bit components widened to 8.
void Vga::dac_rgb(uint8_t index, uint8_t* out) const {
    const uint8_t* e = dac_[index & pel_mask_];
    for (int c = 0; c < 3; ++c) out[c] = uint8_t((e[c] << 2) | (e[c] >> 4));
}

// The RGB of each of the 16 colour codes: colour plane enable (12h) masks the
// code, the palette register gives bits 5-0 of the DAC index, colour select
// (14h) bits 7-6, and bits 5-4 too when mode control (10h) bit 7 says so.
// While the palette address source is clear the screen shows the overscan.
void Vga::colour_table(uint8_t lut[16][3]) const {
    for (int c = 0; c < 16; ++c) {
        uint8_t index;
        if (!(attr_index_ & vga::kAttrPaletteOn)) {
            index = attr_[vga::kAttrOverscan];
        } else {
            uint8_t p = attr_[c & attr_[vga::kAttrPlaneEnable] & 0x0F];
            uint8_t cs = attr_[vga::kAttrColourSelect];
            index = attr_[vga::kAttrModeControl] & vga::kAttrP54Select ? uint8_t((cs & 0x0F) << 4 | (p & 0x0F))
                                                                       : uint8_t((cs & 0x0C) << 4 | (p & 0x3F));
        }
        dac_rgb(index, lut[c]);
    }
}

void Vga::render(std::vector<uint8_t>& rgb, int& width, int& height) const {
    width = kWidth;
    height = mode_ == 0x12 ? 480 : 400;
    rgb.resize(size_t(width) * height * 3);
    render_pixels<3>(rgb.data());
}

void Vga::render_rgba(std::vector<uint32_t>& rgba, int& width, int& height) const {
    width = kWidth;
    height = mode_ == 0x12 ? 480 : 400;
    rgba.resize(size_t(width) * height);
    render_pixels<4>(reinterpret_cast<uint8_t*>(rgba.data()));
}

template <int Bytes>
void Vga::render_pixels(uint8_t* out) const {
    uint8_t lut[16][4];
    uint8_t rgb[16][3];
    colour_table(rgb);
    for (int c = 0; c < 16; ++c) {
        std::memcpy(lut[c], rgb[c], 3);
        lut[c][3] = 0xFF;
    }
    if (mode_ == 0x12) render_graphics<Bytes>(out, lut);
    else render_text<Bytes>(out, lut);
}

namespace {
// A plane byte spread over eight fields of `Bits` bits, leftmost pixel
// (bit 7) in the lowest: four planes shifted by 0-3 and or-ed give the colour
// codes of eight pixels (two a byte in nibbles, one a byte in bytes).
template <typename T, int Bits>
struct Spread {
    T of[256];
    Spread() {
        for (int b = 0; b < 256; ++b) {
            of[b] = 0;
            for (int i = 0; i < 8; ++i) of[b] |= T((b >> (7 - i)) & 1) << (Bits * i);
        }
    }
};
const Spread<uint32_t, 4> kSpread;
const Spread<uint64_t, 8> kSpreadBytes;

constexpr uint32_t kLineBytes = kWidth / 8;
}  // namespace

// 480 lines from the display start of the frame, a line every offset (13h) x 2 bytes,
// wrapping within the 64 KB of the planes. Two pixels at a time: a byte of
// colour codes picks both from a table of pairs.
template <int Bytes>
void Vga::render_graphics(uint8_t* out, const uint8_t lut[16][4]) const {
    uint8_t pairs[256][2 * Bytes];
    for (int v = 0; v < 256; ++v) {
        std::memcpy(pairs[v], lut[v & 0x0F], Bytes);
        std::memcpy(pairs[v] + Bytes, lut[v >> 4], Bytes);
    }
    uint32_t stride = crtc_[vga::kCrtcOffset] * 2u;
    uint32_t start = shown_start();
    const uint8_t* p = planes_.data();
    for (uint32_t y = 0; y < 480; ++y) {
        uint32_t line = start + y * stride;
        for (uint32_t x = 0; x < kWidth / 8; ++x) {
            uint32_t off = (line + x) & 0xFFFF;
            uint32_t codes = kSpread.of[p[off]] | kSpread.of[p[off + kPlaneSize]] << 1 |
                             kSpread.of[p[off + 2 * kPlaneSize]] << 2 | kSpread.of[p[off + 3 * kPlaneSize]] << 3;
            for (int i = 0; i < 4; ++i, out += 2 * Bytes) std::memcpy(out, pairs[(codes >> (8 * i)) & 0xFF], 2 * Bytes);
        }
    }
}

// 80 x 25 cells of 8 x 16 glyphs from text memory, starting at the display
// start (in cells); foreground attr bits 0-3, background bits 4-6 while
// mode control bit 3 selects blinking (bits 4-7 otherwise). The cursor is
// drawn steadily over its scan lines (CRTC 0Ah/0Bh) unless hidden. The
// console's code page 932 is drawn as DOS/V draws it (see vga_dbcs.h).
template <int Bytes>
void Vga::render_text(uint8_t* px, const uint8_t lut[16][4]) const {
    const uint8_t* text = m_.mem().ram() + Memory::kTextBase;
    bool blink = attr_[vga::kAttrModeControl] & vga::kAttrBlink;
    uint32_t stride = crtc_[vga::kCrtcOffset] * 2u;
    uint32_t start = shown_start();
    uint32_t cursor = uint32_t(crtc_[vga::kCrtcCursorHigh] << 8 | crtc_[vga::kCrtcCursorLow]);
    bool cursor_on = !(crtc_[vga::kCrtcCursorStart] & vga::kCrtcCursorOff);
    int cur_first = crtc_[vga::kCrtcCursorStart] & vga::kCrtcScanLineBits;
    int cur_last = crtc_[vga::kCrtcCursorEnd] & vga::kCrtcScanLineBits;
    for (int row = 0; row < 25; ++row) {
        const uint8_t* rows[80];  // each cell's glyph rows, `step` bytes apart
        int step[80];
        for (int col = 0; col < 80; ++col) {
            uint8_t ch = text[((start + row * stride + col) & 0x3FFF) * 2];
            uint8_t next = col < 79 ? text[((start + row * stride + col + 1) & 0x3FFF) * 2] : 0;
            const uint8_t* wide = col < 79 ? cp932_wide_glyph(ch, next) : nullptr;
            const uint8_t* kana = cp932_kana_glyph(ch);
            if (wide) {
                rows[col] = wide, rows[col + 1] = wide + 1, step[col] = step[col + 1] = 2;
                ++col;
            } else {
                rows[col] = kana ? kana : kFont[ch], step[col] = 1;
            }
        }
        for (int col = 0; col < 80; ++col) {
            uint32_t cell = (start + row * stride + col) & 0x3FFF;
            uint8_t at = text[cell * 2 + 1];
            int fg = at & 0x0F, bg = blink ? (at >> 4) & 7 : at >> 4;
            bool is_cursor = cursor_on && cell == (cursor & 0x3FFF);
            for (int y = 0; y < 16; ++y) {
                uint8_t bits = rows[col][y * step[col]];
                if (is_cursor && y >= cur_first && y <= cur_last) bits = 0xFF;
                uint8_t* out = px + ((size_t(row) * 16 + y) * kWidth + col * 8) * Bytes;
                for (int x = 0; x < 8; ++x, out += Bytes) std::memcpy(out, lut[bits & (0x80 >> x) ? fg : bg], Bytes);
            }
        }
    }
}

// ---- colour codes, kept from frame to frame ---------------------------------------

void DisplayFrame::begin(int w, int h, const uint32_t colours[16]) {
    resized_ = w != width_ || h != height_;
    if (resized_) {
        width_ = w, height_ = h;
        codes_.assign(size_t(w) * h, 0);
        source_.assign(size_t(h), kRedrawn);
        planar_ = false;
    }
    recoloured_ = resized_ || std::memcmp(colours_, colours, sizeof colours_) != 0;
    std::memcpy(colours_, colours, sizeof colours_);
}

void DisplayFrame::put_row(int y, const uint8_t* codes) {
    uint8_t* row = &codes_[size_t(y) * width_];
    if (!resized_ && std::memcmp(row, codes, size_t(width_)) == 0) {
        source_[size_t(y)] = y;
        return;
    }
    std::memcpy(row, codes, size_t(width_));
    source_[size_t(y)] = kRedrawn;
}

void DisplayFrame::set(int width, int height, const uint8_t* codes, const uint32_t colours[16]) {
    begin(width, height, colours);
    planar_ = false;
    for (int y = 0; y < height; ++y) put_row(y, codes + size_t(y) * width);
}

void Vga::update(DisplayFrame& f) const {
    uint8_t rgb[16][3];
    colour_table(rgb);
    uint32_t colours[16];
    for (int c = 0; c < 16; ++c)
        colours[c] = 0xFF000000u | uint32_t(rgb[c][0]) << 16 | uint32_t(rgb[c][1]) << 8 | rgb[c][2];
    f.begin(kWidth, mode_ == 0x12 ? 480 : 400, colours);
    if (mode_ == 0x12) return update_planar(f);
    // Text: the whole screen as codes (a code's own number as its "colour"),
    // then row by row against what the frame held.
    uint8_t same[16][4] = {};
    for (int c = 0; c < 16; ++c) same[c][0] = uint8_t(c);
    f.planar_ = false;
    f.before_.resize(f.codes_.size());
    render_text<1>(f.before_.data(), same);
    for (int y = 0; y < f.height_; ++y) f.put_row(y, &f.before_[size_t(y) * kWidth]);
}

void Vga::planar_line(uint32_t line, uint8_t* codes) const {
    const uint8_t* p = planes_.data();
    for (uint32_t x = 0; x < kLineBytes; ++x, codes += 8) {
        uint32_t off = (line + x) & 0xFFFF;
        uint64_t v = kSpreadBytes.of[p[off]] | kSpreadBytes.of[p[off + kPlaneSize]] << 1 |
                     kSpreadBytes.of[p[off + 2 * kPlaneSize]] << 2 | kSpreadBytes.of[p[off + 3 * kPlaneSize]] << 3;
        std::memcpy(codes, &v, 8);
    }
}

bool Vga::line_kept(const DisplayFrame& f, uint32_t line) const {
    uint32_t first = std::min(kLineBytes, 0x10000 - line);  // the rest wraps to offset 0
    for (size_t k = 0; k < 4; ++k) {
        const uint8_t* now = planes_.data() + k * kPlaneSize;
        const uint8_t* then = f.planes_.data() + k * kPlaneSize;
        if (std::memcmp(now + line, then + line, first) != 0) return false;
        if (std::memcmp(now, then, kLineBytes - first) != 0) return false;
    }
    return true;
}

// Each line of the frame before is known by its offset in the planes: a
// line shown at the same offset, with its bytes as they were, keeps its
// codes, in whichever row it shows now. All rows are matched before any is
// rendered, so that each is matched against the planes as the frame before
// had them.
void Vga::update_planar(DisplayFrame& f) const {
    const uint32_t stride = crtc_[vga::kCrtcOffset] * 2u, start = shown_start();
    const int h = f.height_;
    if (f.planes_.size() != planes_.size()) f.planes_.assign(planes_.size(), 0);
    bool moved = false;
    for (int y = 0; y < h; ++y) {
        int from = DisplayFrame::kRedrawn;
        uint32_t line = (start + uint32_t(y) * stride) & 0xFFFF;
        uint32_t d = (line - f.start_) & 0xFFFF;
        if (!f.planar_) {
        } else if (f.stride_ == 0) {
            if (d == 0) from = y;
        } else if (d % f.stride_ == 0 && d / f.stride_ < uint32_t(h)) {
            from = int(d / f.stride_);
        }
        if (from != DisplayFrame::kRedrawn && !line_kept(f, line)) from = DisplayFrame::kRedrawn;
        f.source_[size_t(y)] = from;
        moved |= from >= 0 && from != y;
    }
    if (moved) {
        f.before_ = f.codes_;
        for (int y = 0; y < h; ++y)
            if (int from = f.source_[size_t(y)]; from >= 0 && from != y)
                std::memcpy(&f.codes_[size_t(y) * kWidth], &f.before_[size_t(from) * kWidth], kWidth);
    }
    uint8_t codes[kWidth];
    for (int y = 0; y < h; ++y) {
        if (f.source_[size_t(y)] != DisplayFrame::kRedrawn) continue;
        uint32_t line = (start + uint32_t(y) * stride) & 0xFFFF;
        planar_line(line, codes);
        f.put_row(y, codes);
        uint32_t first = std::min(kLineBytes, 0x10000 - line);
        for (size_t k = 0; k < 4; ++k) {
            const uint8_t* now = planes_.data() + k * kPlaneSize;
            uint8_t* kept = f.planes_.data() + k * kPlaneSize;
            std::memcpy(kept + line, now + line, first);
            std::memcpy(kept, now, kLineBytes - first);
        }
    }
    f.planar_ = true;
    f.start_ = start;
    f.stride_ = stride;
}

}  // namespace pc
