// SPDX-License-Identifier: GPL-2.0-or-later
#include "gamekit/setup_fonts.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "cp437.h"
#include "gamekit/command.h"
#include "gamekit/freetype.h"
#include "gamekit/opening_fonts.h"
#include "host/atomic_file.h"
#include "host/png_io.h"
#include "platform/host_files.h"
#include "platform/process.h"
#include "platform/text_encoding.h"
#include "platform/user_folders.h"

namespace gamekit {

using platform::Encoding;
using platform::TextConverter;

std::string demo_font(const char* built_in) {
    std::string path = built_in;
    // A path the build found is looked at first; a bare name (the Windows
    // build's "fonts/NAME") only beside the program, never in the current folder.
    const bool a_path = platform::utf8_path(path).is_absolute();
    if (a_path && platform::exists(path)) return path;
    const size_t slash = platform::last_separator(path);
    const std::string beside =
        platform::below(platform::own_folder(), "fonts/" + path.substr(slash == std::string::npos ? 0 : slash + 1));
    return platform::exists(beside) || !a_path ? beside : path;
}

std::string missing_kit_fonts() {
    std::string missing;
    for (const char* font : {kUnifontHexPath, kCjkFontPath, kSerifBold, kSansBold})
        if (const std::string f = demo_font(font); platform::file_info(f).kind != platform::FileKind::kRegular)
            missing += (missing.empty() ? "" : ", ") + f;
    if (missing.empty()) return "";
    if (platform::utf8_path(kUnifontHexPath).is_absolute())
        return "the kit's fonts are missing: " + missing +
               " (Debian's packages unifont, fonts-arphic-uming and fonts-dejavu-core; scripts/setup.sh installs them)";
    return "the kit's fonts are missing: " + missing +
           " (they come with the programs in their fonts folder: unpack or install the whole download)";
}

bool big5_chars(const std::string& utf8, std::vector<Big5Char>* chars, std::string* error) {
    std::vector<std::pair<char32_t, std::string>> units;
    size_t bad_at = 0;
    if (!utf8_chars(utf8, &units, &bad_at)) {
        *error = "text is not valid UTF-8 (byte " + std::to_string(bad_at) + ")";
        return false;
    }
    TextConverter cv(Encoding::kUtf8, Encoding::kBig5);
    if (!cv.ok()) {
        *error = "the C library has no BIG5 converter";
        return false;
    }
    std::set<uint16_t> seen;
    chars->clear();
    for (const auto& [cp, bytes] : units) {
        if (cp < 0x80) continue;
        std::string big5;
        if (!cv.convert(bytes, &big5)) {
            char u[16];
            std::snprintf(u, sizeof u, "U+%04X", unsigned(cp));
            *error = "character " + bytes + " (" + u + ") has no Big5 code";
            return false;
        }
        if (big5.size() != 2 || uint8_t(big5[0]) < 0x81) continue;  // one-byte in Big5
        uint16_t code = uint16_t(uint8_t(big5[0]) << 8 | uint8_t(big5[1]));
        if (seen.insert(code).second) chars->push_back({code, cp});
    }
    return true;
}

namespace {

// Width and height of a cell in pixels; a row takes 3 bytes.
constexpr int kCell = 24;
constexpr char32_t kFullCellChar = U'國';  // a character that fills its em box
// One less than the cell, so full-size characters placed side by side do not touch.
constexpr int kFullCellInk = 23;           // its ink may span this many pixels

// A rendered glyph copied out of FreeType. `left` is the distance from the pen position to the
// ink, `top` the height of the first ink row above the baseline, `advance` the step to the next
// character, all in pixels.
struct MonoGlyph {
    int left = 0, top = 0, width = 0, rows = 0, advance = 0;
    std::vector<uint8_t> ink;  // width * rows, 0 or 1
};

// Outlines through the auto-hinter: the font's own hints drop thin
// diagonal strokes at this size in 1-bit rendering.
bool render_mono(FT_Face face, char32_t cp, MonoGlyph* g) {
    FT_UInt index = FT_Get_Char_Index(face, cp);
    const FT_Int32 flags = FT_LOAD_TARGET_MONO | FT_LOAD_FORCE_AUTOHINT | FT_LOAD_NO_BITMAP;
    if (!index || FT_Load_Glyph(face, index, flags) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO)) return false;
    const FT_Bitmap& bm = face->glyph->bitmap;
    g->left = face->glyph->bitmap_left;
    g->top = face->glyph->bitmap_top;
    g->width = int(bm.width);
    g->rows = int(bm.rows);
    g->advance = int(face->glyph->advance.x >> 6);
    g->ink.assign(size_t(g->width) * g->rows, 0);
    for (int y = 0; y < g->rows; ++y)
        for (int x = 0; x < g->width; ++x)
            g->ink[y * g->width + x] = (bm.buffer[y * bm.pitch + x / 8] >> (7 - x % 8)) & 1;
    return true;
}

}  // namespace

bool render_glyphs24(const std::string& ttf, const std::vector<Big5Char>& chars,
                     std::vector<std::array<uint8_t, kGlyph24Bytes>>* glyphs, std::string* error) {
    FtFace font;
    if (!font.open(ttf, -1, " TW", error)) return false;
    FT_Face face = font.face();
    // The largest pixel size at which the full-cell character still fits;
    // its vertical centre fixes the baseline for all glyphs.
    MonoGlyph ref;
    int size = 0, baseline = 0;
    // Sizes are tried upwards and the last one that fits is kept. A size that cannot be set or
    // rendered is skipped; the first one too large ends the search.
    for (int s = 16; s <= 36; ++s) {
        MonoGlyph g;
        if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(s)) || !render_mono(face, kFullCellChar, &g)) continue;
        if (g.width > kFullCellInk || g.rows > kFullCellInk) break;
        size = s;
        // The cell row of the baseline, with the reference character centred. With 21 rows and a
        // top of 18 it is (24 - 21) / 2 + 18 = 19, so the ink starts in row 1.
        baseline = (kCell - g.rows) / 2 + g.top;
    }
    // Still 0 if the reference character is missing or was too large at the first size that
    // rendered.
    if (!size) {
        *error = ttf + " has no usable CJK glyphs";
        return false;
    }
    // The search usually leaves the face at the size that was too large, so the chosen one is set
    // again.
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
    glyphs->clear();
    for (const Big5Char& c : chars) {
        MonoGlyph g;
        if (!render_mono(face, c.unicode, &g)) {
            char u[16];
            std::snprintf(u, sizeof u, "U+%04X", unsigned(c.unicode));
            *error = ttf + " has no glyph for " + u;
            return false;
        }
        std::array<uint8_t, kGlyph24Bytes> cell{};
        // Centres the advance width rather than the ink, which keeps the side spacing the font
        // intends: advance 22 and left 1 start the ink in column 2.
        int x0 = (kCell - g.advance) / 2 + g.left;
        // All glyphs share one baseline, so a low mark such as a comma stays low in its cell.
        int y0 = baseline - g.top;
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x) {
                int cx = x0 + x, cy = y0 + y;
                // Ink outside the cell is cut off. Without the test it would land in a
                // neighbouring row or outside the array.
                if (g.ink[y * g.width + x] && cx >= 0 && cx < kCell && cy >= 0 && cy < kCell)
                    cell[cy * 3 + cx / 8] |= uint8_t(0x80 >> (cx % 8));
            }
        glyphs->push_back(cell);
    }
    return true;
}

namespace {
// Stores low byte first at a fixed place; `out` must already reach past `at` + 1.
void put16(std::vector<uint8_t>& out, size_t at, size_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}
}  // namespace

bool make_install_bin(const std::string& ttf, const std::string& text, std::vector<uint8_t>* file, std::string* error) {
    std::vector<Big5Char> chars;
    std::vector<std::array<uint8_t, kGlyph24Bytes>> glyphs;
    if (!big5_chars(text, &chars, error)) return false;
    if (chars.size() > 65535 / kGlyph24Bytes) {
        *error = std::to_string(chars.size()) + " characters; the file holds at most 910";
        return false;
    }
    if (!render_glyphs24(ttf, chars, &glyphs, error)) return false;
    const size_t n = chars.size();
    std::vector<uint8_t> out(kBin24HeaderBytes, 0);
    static const char kIdent[] = "GAMEKIT 24x24 BIG5\r\n\x1a";  // 21 bytes
    static_assert(sizeof kIdent - 1 == 21);
    std::copy_n(kIdent, 21, out.begin());
    put16(out, 21, n);
    put16(out, 23, 2 * n);
    put16(out, 27, kGlyph24Bytes * n);
    for (const Big5Char& c : chars) out.insert(out.end(), {uint8_t(c.code >> 8), uint8_t(c.code)});
    for (const auto& g : glyphs) out.insert(out.end(), g.begin(), g.end());
    *file = std::move(out);
    return true;
}

bool big5_table(std::vector<Big5Char>* all, std::string* error) {
    TextConverter cv(Encoding::kBig5, Encoding::kUtf32le);
    if (!cv.ok()) {
        *error = "the C library has no BIG5 converter";
        return false;
    }
    all->clear();
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail > 0x7E && trail < 0xA1) continue;
            std::string u;
            if (!cv.convert(std::string{char(lead), char(trail)}, &u) || u.size() != 4) continue;
            char32_t cp =
                char32_t(uint8_t(u[0]) | uint8_t(u[1]) << 8 | uint8_t(u[2]) << 16 | uint32_t(uint8_t(u[3])) << 24);
            all->push_back({uint16_t(lead << 8 | trail), cp});
        }
    return true;
}

namespace {

// Returns -1 for anything that is not a hex digit.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "XXXX:" and 32 or 64 hex digits; false for anything else.
bool parse_unifont_line(const std::string& line, char32_t* cp, UnifontGlyph* g) {
    size_t colon = line.find(':');
    // One to six digits before the colon, enough for the highest code point, 10FFFF.
    if (colon == std::string::npos || colon == 0 || colon > 6) return false;
    uint32_t v = 0;
    for (size_t i = 0; i < colon; ++i) {
        int d = hex_digit(line[i]);
        if (d < 0) return false;
        v = v << 4 | uint32_t(d);
    }
    std::string data = line.substr(colon + 1);
    while (!data.empty() && (data.back() == '\r' || data.back() == ' ')) data.pop_back();
    // 16 rows of two digits make an 8-pixel-wide glyph, 16 rows of four a 16-pixel one.
    if (data.size() != 32 && data.size() != 64) return false;
    g->wide = data.size() == 64;
    const size_t digits = g->wide ? 4 : 2;
    for (int r = 0; r < 16; ++r) {
        uint16_t row = 0;
        for (size_t i = 0; i < digits; ++i) {
            int d = hex_digit(data[r * digits + i]);
            if (d < 0) return false;
            row = uint16_t(row << 4 | d);
        }
        // A narrow row moves to the high byte, so bit 15 is the leftmost pixel for both widths:
        // 0x18 becomes 0x1800.
        g->rows[r] = g->wide ? row : uint16_t(row << 8);
    }
    *cp = v;
    return true;
}

}  // namespace

bool read_unifont(const std::string& path, const std::set<char32_t>& wanted, std::map<char32_t, UnifontGlyph>* glyphs,
                  std::string* error) {
    std::ifstream in(platform::utf8_path(path));
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    glyphs->clear();
    std::string line;
    while (std::getline(in, line)) {
        char32_t cp;
        UnifontGlyph g;
        if (parse_unifont_line(line, &cp, &g) && wanted.count(cp)) (*glyphs)[cp] = g;
    }
    return true;
}

bool cp437_glyphs16(const std::string& unifont_hex, std::vector<Glyph8x16>* glyphs, std::string* error) {
    std::map<char32_t, UnifontGlyph> font;
    if (!read_unifont(unifont_hex, std::set<char32_t>(std::begin(cp437_unicode), std::end(cp437_unicode)), &font,
                      error))
        return false;
    glyphs->assign(256, Glyph8x16{});
    for (unsigned c = 0; c < 256; ++c) {
        // These keep the zero rows assigned above, so the font file need not contain them.
        if (c == 0 || c == 0x20 || c == 0xFF) continue;  // blank cells
        auto it = font.find(cp437_unicode[c]);
        if (it == font.end()) {
            char u[16];
            std::snprintf(u, sizeof u, "U+%04X", cp437_unicode[c]);
            *error = unifont_hex + " has no 8x16 glyph for " + u;
            return false;
        }
        // The high byte holds the left 8 columns: all of a narrow glyph, the left half of a wide
        // one.
        for (int r = 0; r < 16; ++r) (*glyphs)[c][r] = uint8_t(it->second.rows[r] >> 8);
    }
    return true;
}

bool make_ascii16(const std::string& unifont_hex, std::vector<uint8_t>* file, std::string* error) {
    std::vector<Glyph8x16> glyphs;
    if (!cp437_glyphs16(unifont_hex, &glyphs, error)) return false;
    std::vector<uint8_t> out(kAscii16Bytes, 0);
    for (unsigned c = 0; c < 256; ++c) {
        const Glyph8x16& rows = glyphs[c];
        // Row 0 goes if no better one is found.
        int drop = 0;
        // Looks in the top rows for one that equals a neighbour, so that losing it changes the
        // shape least. Rows 00 18 18 3C give row 1, as it equals row 2; two blank rows at the top
        // give row 0. The highest row compared is 4, well inside the glyph.
        for (int r = 0; r < 4; ++r)
            if ((r > 0 && rows[r] == rows[r - 1]) || rows[r] == rows[r + 1]) {
                drop = r;
                break;
            }
        uint8_t* g = &out[c * kAscii16Rows];
        // `k` counts the rows kept, so those below the dropped one move up and 15 are written.
        for (int r = 0, k = 0; r < 16; ++r)
            if (r != drop) g[k++] = rows[r];
    }
    *file = std::move(out);
    return true;
}

namespace {

// The kinds of font file a preview draws, by the name the programs read them
// under, and the bytes their glyphs take (the one with a header: its least).
struct FontKind {
    // The word accepted by --kind.
    const char* kind;
    // Compared with the file's base name without regard to case.
    const char* file;
    // Also tells the kinds apart in preview(), so no two kinds may share a value.
    size_t bytes;
};
// INSTALL.BIN must stay first: font_kind falls back on entry 0 when neither name nor size decides.
constexpr FontKind kFontKinds[] = {{"install-bin", "INSTALL.BIN", kBin24HeaderBytes},
                                   {"ascii16", "ASCII16.FON", kAscii16Bytes},
                                   {"ank", "quen.fnt", kAnkFontBytes},
                                   {"big5", "chfont.bin", kBig5FontBytes}};

std::string with_commas(size_t n) {
    // Commas go in from the right, so those already placed do not shift the next position: 1234567
    // becomes 1234,567 and then 1,234,567.
    std::string s = std::to_string(n);
    for (int i = int(s.size()) - 3; i > 0; i -= 3) s.insert(size_t(i), ",");
    return s;
}

// The kind of `path`: the one given, else by its name, else by its size
// (a file of exactly the size of one kind). Null and the reason otherwise.
const FontKind* font_kind(const std::string& path, const std::string& given, size_t size, bool* guessed,
                          std::string* error) {
    *guessed = false;
    if (!given.empty()) {
        for (const FontKind& k : kFontKinds)
            if (given == k.kind) return &k;
        *error = "unknown kind '" + given + "' (install-bin, ascii16, ank or big5)";
        return nullptr;
    }
    const std::string base = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    for (const FontKind& k : kFontKinds)
        if (strcasecmp(base.c_str(), k.file) == 0) return &k;
    for (const FontKind& k : kFontKinds)
        if (k.bytes == size && k.bytes != kBin24HeaderBytes) return &k;
    *guessed = true;
    if (size >= kBin24HeaderBytes) return &kFontKinds[0];  // a header says the rest
    *error = with_commas(size) +
             " bytes, and the name does not say the kind: give it with --kind install-bin|ascii16|ank|big5";
    return nullptr;
}

// A sheet of the glyphs of a font file of `kind`, for looking at them. Bytes
// after the glyphs are left out (the programs do not read them either).
bool preview(const std::vector<uint8_t>& data, const FontKind& kind, const std::string& out_png, std::string* error) {
    int cw, ch, count, cols, scale = 3;
    const uint8_t* glyphs = data.data();
    const std::string what = std::string(kind.file) + " (" + kind.kind + ")";
    if (kind.bytes != kBin24HeaderBytes && data.size() < kind.bytes) {
        *error = with_commas(data.size()) + " bytes: shorter than " + what + ", which has " + with_commas(kind.bytes);
        return false;
    }
    if (kind.bytes == kAscii16Bytes) {
        cw = 8, ch = kAscii16Rows, count = 256, cols = 32;
    } else if (kind.bytes == kAnkFontBytes) {
        cw = 8, ch = 16, count = 256, cols = 32;
    } else if (kind.bytes == kBig5FontBytes) {  // one lead byte a row
        cw = ch = 16, count = int(kBig5FontBytes / kBig5GlyphBytes), cols = kBig5Cells, scale = 1;
    } else {
        if (data.size() < kBin24HeaderBytes) {
            *error = with_commas(data.size()) + " bytes: shorter than the " + with_commas(kBin24HeaderBytes) +
                     "-byte header of " + what;
            return false;
        }
        count = data[21] | data[22] << 8;
        size_t table = data[23] | data[24] << 8;
        const size_t needs = kBin24HeaderBytes + table + kGlyph24Bytes * size_t(count);
        if (data.size() < needs) {
            *error = with_commas(data.size()) + " bytes: as " + what + " its header says " + std::to_string(count) +
                     " glyphs after a table of " + with_commas(table) + " bytes, " + with_commas(needs) +
                     " bytes in all";
            return false;
        }
        cw = ch = kCell, cols = 16, scale = 4, glyphs = data.data() + kBin24HeaderBytes + table;
    }
    const int pad = 2;
    const int rows = std::max(1, (count + cols - 1) / cols);
    host::RgbImage img;
    img.width = cols * (cw + pad) * scale;
    img.height = rows * (ch + pad) * scale;
    img.rgb.assign(size_t(img.width) * img.height * 3, 40);
    const int row_bytes = (cw + 7) / 8;
    for (int i = 0; i < count; ++i)
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                bool on = glyphs[size_t(i) * row_bytes * ch + y * row_bytes + x / 8] >> (7 - x % 8) & 1;
                int px = ((i % cols) * (cw + pad) + x) * scale, py = ((i / cols) * (ch + pad) + y) * scale;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) {
                        uint8_t* p = &img.rgb[(size_t(py + dy) * img.width + px + dx) * 3];
                        p[0] = p[1] = p[2] = on ? 255 : 0;
                    }
            }
    return host::write_png(out_png, img, error);
}

}  // namespace

int font_command(const std::vector<std::string>& args) {
    if (args.empty()) return usage_error("font", "missing install-bin, ascii16, ank, big5 or preview");
    std::string error;
    std::vector<uint8_t> file;
    const std::string& action = args[0];
    if (action == "install-bin") {
        std::string ttf, text, out;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--ttf" && i + 1 < args.size()) ttf = args[++i];
            else if (args[i] == "--text" && i + 1 < args.size()) text = args[++i];
            else if (out.empty()) out = args[i];
            else return usage_error("font", "unexpected '" + args[i] + "'");
        }
        if (ttf.empty() || out.empty()) return usage_error("font", "install-bin needs --ttf FONT and OUT");
        if (int status = refuse_clashes("font", {ttf}, {out})) return status;
        if (!make_install_bin(ttf, text, &file, &error) ||
            !host::write_file_atomic(out, file.data(), file.size(), &error)) {
            say("font", error);
            return 1;
        }
        return 0;
    }
    // The fonts made from Unifont alone.
    static const struct {
        const char* action;
        bool (*make)(const std::string&, std::vector<uint8_t>*, std::string*);
    } kUnifontFonts[] = {{"ascii16", make_ascii16}, {"ank", make_ank_font}, {"big5", make_big5_font}};
    for (const auto& font : kUnifontFonts) {
        if (action != font.action) continue;
        std::string hex = demo_font(kUnifontHexPath), out;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--hex" && i + 1 < args.size()) hex = args[++i];
            else if (out.empty()) out = args[i];
            else return usage_error("font", "unexpected '" + args[i] + "'");
        }
        if (out.empty()) return usage_error("font", action + " needs OUT");
        if (int status = refuse_clashes("font", {hex}, {out})) return status;
        if (!font.make(hex, &file, &error) || !host::write_file_atomic(out, file.data(), file.size(), &error)) {
            say("font", error);
            return 1;
        }
        return 0;
    }
    if (action == "preview") {
        std::string kind, in_path, out;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--kind" && i + 1 < args.size()) kind = args[++i];
            else if (in_path.empty()) in_path = args[i];
            else if (out.empty()) out = args[i];
            else return usage_error("font", "unexpected '" + args[i] + "'");
        }
        if (out.empty()) return usage_error("font", "preview needs IN and OUT.png");
        if (int status = refuse_clashes("font", {in_path}, {out})) return status;
        std::ifstream in(platform::utf8_path(in_path), std::ios::binary);
        if (!in) error = "cannot read " + in_path;
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        bool guessed = false;
        const FontKind* k = error.empty() ? font_kind(in_path, kind, file.size(), &guessed, &error) : nullptr;
        if (!k && !kind.empty() && error.rfind("unknown kind", 0) == 0) return usage_error("font", error);
        if (k && !preview(file, *k, out, &error) && guessed)
            error += "; taken for INSTALL.BIN by its size: give another kind with --kind ascii16|ank|big5";
        if (!k || !error.empty()) {
            say("font", in_path + ": " + error);
            return 1;
        }
        if (k->bytes != kBin24HeaderBytes && file.size() > k->bytes)
            std::printf("%s: %s; the %s bytes after its glyphs are not drawn\n", shown(in_path).c_str(), k->kind,
                        with_commas(file.size() - k->bytes).c_str());
        return 0;
    }
    return usage_error("font", "unknown action '" + action + "'");
}

}  // namespace gamekit
