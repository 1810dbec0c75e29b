// SPDX-License-Identifier: GPL-2.0-or-later
#include "gamekit/r16.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "gamekit/command.h"
#include "host/atomic_file.h"
#include "host/png_io.h"
#include "platform/host_files.h"

namespace gamekit {

namespace {

// Converts between RGB pictures and the packed four-plane file, and runs the encode and decode
// commands on top of that. Encoding reads a PNG, has index_colours map each pixel to a colour
// index, then encode_r16 splits the indices into bit planes and packs each with rle_pack. Decoding
// runs the other way through rle_unpack and a colour lookup to a PNG. Colours are compared as
// 6-bit DAC values, since the file keeps no more than that. Failures travel up as false plus a
// message, which the commands print before returning 1.
constexpr size_t kMaxBlock = 127;
// The one run length above 127 that a block can hold. Runs of 128 to 255 have no block of their
// own and must be split.
constexpr size_t kLongRun = 256;

// Length of the run of equal bytes starting at each position.
std::vector<size_t> run_lengths(const uint8_t* data, size_t n) {
    // One extra entry of 0 stands for the end of the data, so an empty input still gives a valid
    // vector.
    std::vector<size_t> run(n + 1, 0);
    // Filled backwards, so each length follows from its right neighbour: bytes 5 5 5 9 give 3 2 1
    // 1. The bound is tested first to keep the last byte from reading past the data.
    for (size_t i = n; i-- > 0;) run[i] = (i + 1 < n && data[i + 1] == data[i]) ? run[i + 1] + 1 : 1;
    return run;
}

// `len` must be 1-127 or exactly 256. A length of 128 would come out as 0x80 and unpack as 256
// bytes, and 200 would come out as 0xC8, a run of 72.
void put_run(std::vector<uint8_t>& out, size_t len, uint8_t v) {
    out.push_back(len == kLongRun ? 0x80 : uint8_t(0x80 | len));
    out.push_back(v);
}

// `len` must be 1-127: at 128 the top bit would be set and the unpacker would take the block for a
// run.
void put_literal(std::vector<uint8_t>& out, const uint8_t* p, size_t len) {
    out.push_back(uint8_t(len));
    out.insert(out.end(), p, p + len);
}

// Low byte first: 0x3E 0x65 reads as 0x653E.
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Bits above the 16th are dropped, so callers pass values that fit.
void put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

}  // namespace

// Shortest packing by dynamic programming from the end: best[i] is the
// shortest packing of data[i..n). A run block costs 2 bytes for any length it
// can take, a literal block 1 + its length.
std::vector<uint8_t> rle_pack(const uint8_t* data, size_t n) {
    const std::vector<size_t> run = run_lengths(data, n);
    std::vector<size_t> best(n + 1, 0);
    std::vector<int> step(n + 1, 0);  // > 0: literal of that length, < 0: run of -step
    // Going backwards means best[i + len] is already final for every length tried, and best[n] = 0
    // is the starting point.
    for (size_t i = n; i-- > 0;) {
        // The maximum is always replaced, because a run of length 1 is possible at every position.
        // So no step stays 0, which would keep the output loop below from advancing.
        size_t cost = SIZE_MAX;
        int choice = 0;
        // The long block is tried only at its exact length. A run of 300 can then become 256 + 44
        // in 4 bytes, where blocks of up to 127 would need three blocks and 6 bytes.
        if (run[i] >= kLongRun) {
            cost = 2 + best[i + kLongRun];
            choice = -int(kLongRun);
        }
        // Longest first with a strict comparison, so among run blocks of equal total cost the
        // longest one stays.
        for (size_t len = std::min(run[i], kMaxBlock); len >= 1; --len) {
            if (2 + best[i + len] < cost) cost = 2 + best[i + len], choice = -int(len);
        }
        // Every literal length is tried because going through a short run can be cheaper than
        // stopping for it: x A A y costs 5 bytes as one literal, but 6 as literal, run, literal. A
        // tie keeps the run block found above.
        for (size_t len = 1; len <= kMaxBlock && i + len <= n; ++len) {
            if (1 + len + best[i + len] < cost) cost = 1 + len + best[i + len], choice = int(len);
        }
        best[i] = cost;
        step[i] = choice;
    }
    std::vector<uint8_t> out;
    // best[0] is the exact size of the result, so the vector does not grow while it is written.
    out.reserve(best[0]);
    // Follows the chosen steps forwards from the start; the sign tells the block type and the
    // magnitude how many input bytes it covers.
    for (size_t i = 0; i < n;) {
        if (step[i] < 0) {
            put_run(out, size_t(-step[i]), data[i]);
            i += size_t(-step[i]);
        } else {
            put_literal(out, data + i, size_t(step[i]));
            i += size_t(step[i]);
        }
    }
    return out;
}

// One pass: runs of 3 or more become run blocks, everything else literals.
std::vector<uint8_t> rle_pack_greedy(const uint8_t* data, size_t n) {
    const std::vector<size_t> run = run_lengths(data, n);
    std::vector<uint8_t> out;
    size_t lit = 0;  // start of pending literal bytes
    size_t i = 0;
    // Writes data[lit..end) as literal blocks of at most 127 bytes: 300 pending bytes become 127,
    // 127 and 46. With nothing pending it writes nothing.
    auto flush = [&](size_t end) {
        for (size_t p = lit; p < end; p += kMaxBlock) put_literal(out, data + p, std::min(kMaxBlock, end - p));
    };
    while (i < n) {
        // A run of 2 costs 2 bytes as a block and 2 inside a literal, and breaking the literal
        // could add another length byte. From 3 on the block is the smaller form.
        if (run[i] >= 3) {
            flush(i);
            // A run of 200 gives 127 here and its remaining 73 on the next turn. What is left of a
            // run may also fall below 3 and join the next literal: 258 gives 256 and two literal
            // bytes.
            size_t len = run[i] >= kLongRun ? kLongRun : std::min(run[i], kMaxBlock);
            put_run(out, len, data[i]);
            i += len;
            lit = i;
        } else {
            ++i;
        }
    }
    // Literals after the last run are still pending when the loop ends.
    flush(n);
    return out;
}

bool rle_unpack(const uint8_t* src, size_t n, uint8_t* dst, size_t out_size, std::string* error) {
    size_t in = 0, out = 0;
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    while (in < n) {
        uint8_t c = src[in++];
        if (c & 0x80) {
            if (in >= n) return fail("run block cut short at packed byte " + std::to_string(in - 1));
            size_t len = (c & 0x7F) ? (c & 0x7F) : kLongRun;
            if (len > out_size - out) return fail("unpacks to more than " + std::to_string(out_size) + " bytes");
            std::fill_n(dst + out, len, src[in++]);
            out += len;
        } else {
            if (c > n - in) return fail("literal block cut short at packed byte " + std::to_string(in - 1));
            if (c > out_size - out) return fail("unpacks to more than " + std::to_string(out_size) + " bytes");
            std::copy_n(src + in, c, dst + out);
            in += c;
            out += c;
        }
    }
    if (out != out_size) return fail("unpacks to " + std::to_string(out) + " bytes, not " + std::to_string(out_size));
    return true;
}

// `pic.pixels` must hold all 307200 indices; their number is not checked here, and bits above the
// lowest four are ignored. `*file` changes only on success.
bool encode_r16(const IndexedPicture& pic, std::vector<uint8_t>* file, std::string* error) {
    std::vector<uint8_t> out;
    put16(out, kR16Signature);
    put16(out, kR16Version);
    // Entries that no colour index shows stay black.
    std::array<uint8_t, 768> dac{};
    for (int i = 0; i < 16; ++i) {
        // The colour goes where the palette register points, not at its own index: index 6 uses
        // entry 20, bytes 60-62 of the palette.
        uint8_t* e = &dac[kDefaultPaletteRegisters[i] * 3];
        e[0] = dac_from_8bit(pic.colours[i].r);
        e[1] = dac_from_8bit(pic.colours[i].g);
        e[2] = dac_from_8bit(pic.colours[i].b);
    }
    out.insert(out.end(), dac.begin(), dac.end());
    std::vector<uint8_t> packed[4];
    for (int p = 0; p < 4; ++p) {
        // Plane p collects bit p of every index, eight pixels to a byte with the leftmost in the
        // top bit. Pixel 10 is mask 0x20 of byte 1.
        std::vector<uint8_t> plane(kR16PlaneBytes, 0);
        for (size_t i = 0; i < plane.size() * 8; ++i)
            if (pic.pixels[i] >> p & 1) plane[i / 8] |= uint8_t(0x80 >> (i % 8));
        packed[p] = rle_pack(plane.data(), plane.size());
        // Data without runs grows by one byte per 127: 38400 bytes can take 38703. The limit also
        // keeps each size within its 16-bit field.
        if (packed[p].size() > kR16PlaneBytes) {
            if (error)
                *error = "plane " + std::to_string(p) + " packs into " + std::to_string(packed[p].size()) +
                         " bytes, more than the 38400 the file allows (too much fine detail)";
            return false;
        }
        put16(out, unsigned(packed[p].size()));
    }
    // All four sizes stand in the header before any plane data, so the packed planes are held back
    // until the sizes are written.
    for (auto& p : packed) out.insert(out.end(), p.begin(), p.end());
    *file = std::move(out);
    return true;
}

bool decode_r16(const uint8_t* data, size_t n, IndexedPicture* pic, std::array<uint8_t, 768>* dac, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    if (n < kR16HeaderBytes) return fail("file of " + std::to_string(n) + " bytes is shorter than the 780-byte header");
    if (get16(data) != kR16Signature) return fail("not a picture file of this kind (bad signature)");
    if (get16(data + 2) != kR16Version)
        return fail("unsupported version " + std::to_string(get16(data + 2)) + " (expected 8)");
    size_t offset = kR16HeaderBytes;
    size_t sizes[4];
    for (int p = 0; p < 4; ++p) {
        sizes[p] = get16(data + 772 + 2 * p);
        if (sizes[p] > kR16PlaneBytes)
            return fail("plane " + std::to_string(p) + " claims " + std::to_string(sizes[p]) +
                        " packed bytes, more than 38400");
    }
    std::vector<uint8_t> planes(4 * kR16PlaneBytes);
    for (int p = 0; p < 4; ++p) {
        if (sizes[p] > n - offset)
            return fail("file ends inside plane " + std::to_string(p) + " (" + std::to_string(n) +
                        " bytes, header announces more)");
        std::string why;
        if (!rle_unpack(data + offset, sizes[p], planes.data() + p * kR16PlaneBytes, kR16PlaneBytes, &why))
            return fail("plane " + std::to_string(p) + ": " + why);
        offset += sizes[p];
    }
    pic->pixels.assign(size_t(kR16Width) * kR16Height, 0);
    for (size_t i = 0; i < pic->pixels.size(); ++i) {
        uint8_t v = 0;
        for (int p = 0; p < 4; ++p)
            if (planes[p * kR16PlaneBytes + i / 8] & (0x80 >> (i % 8))) v |= uint8_t(1 << p);
        pic->pixels[i] = v;
    }
    const uint8_t* pal = data + 4;
    for (int i = 0; i < 16; ++i) {
        const uint8_t* e = pal + kDefaultPaletteRegisters[i] * 3;
        pic->colours[i] = Rgb{dac_to_8bit(e[0] & 63), dac_to_8bit(e[1] & 63), dac_to_8bit(e[2] & 63)};
    }
    if (dac) std::copy_n(pal, 768, dac->begin());
    return true;
}

namespace {

// The fields of the result hold 0-63. Nearby colours can meet here: components 254 and 255 both
// give 63 and so count as equal.
Rgb to_dac(Rgb c) { return Rgb{dac_from_8bit(c.r), dac_from_8bit(c.g), dac_from_8bit(c.b)}; }
// One number per colour, red highest, for use as a map key.
uint32_t key(Rgb c) { return uint32_t(c.r) << 16 | c.g << 8 | c.b; }
// Brightness times 1000 in whole numbers; only the order of the results matters.
unsigned luma(Rgb c) { return 299u * c.r + 587u * c.g + 114u * c.b; }

std::string hex(Rgb c) {
    char s[8];
    std::snprintf(s, sizeof s, "%02X%02X%02X", c.r, c.g, c.b);
    return s;
}

}  // namespace

bool index_colours(int width, int height, const std::vector<uint8_t>& rgb, const std::vector<Rgb>* palette,
                   IndexedPicture* pic, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    if (width != kR16Width || height != kR16Height)
        return fail("picture is " + std::to_string(width) + "x" + std::to_string(height) + ", must be 640x480");
    const size_t count = size_t(width) * height;
    std::map<uint32_t, int> index;  // 6-bit colour -> colour index
    IndexedPicture out;
    if (palette) {
        if (palette->size() > 16) return fail("palette has more than 16 colours");
        for (size_t i = 0; i < palette->size(); ++i) {
            out.colours[i] = (*palette)[i];
            index.emplace(key(to_dac((*palette)[i])), int(i));  // first of equal entries wins
        }
    } else {
        std::map<uint32_t, Rgb> seen;
        for (size_t i = 0; i < count; ++i) {
            Rgb c{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
            seen.emplace(key(to_dac(c)), c);
        }
        if (seen.size() > 16)
            return fail("picture has " + std::to_string(seen.size()) + " colours, at most 16 are allowed");
        std::vector<std::pair<uint32_t, Rgb>> order(seen.begin(), seen.end());
        std::stable_sort(order.begin(), order.end(),
                         [](auto& a, auto& b) { return luma(to_dac(a.second)) < luma(to_dac(b.second)); });
        for (size_t i = 0; i < order.size(); ++i) {
            out.colours[i] = order[i].second;
            index[order[i].first] = int(i);
        }
    }
    out.pixels.resize(count);
    for (size_t i = 0; i < count; ++i) {
        Rgb c{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
        auto it = index.find(key(to_dac(c)));
        if (it == index.end())
            return fail("colour " + hex(c) + " at (" + std::to_string(i % width) + ", " + std::to_string(i / width) +
                        ") is not in the palette");
        out.pixels[i] = uint8_t(it->second);
    }
    *pic = std::move(out);
    return true;
}

namespace {

bool read_whole(const std::string& path, std::vector<uint8_t>* data, std::string* error) {
    std::ifstream in(platform::utf8_path(path), std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// A palette file is either a picture file of this kind (its 16 colours) or
// text: one colour per line as RRGGBB or #RRGGBB, anything after it ignored.
bool read_palette(const std::string& path, std::vector<Rgb>* pal, std::string* error) {
    std::vector<uint8_t> data;
    if (!read_whole(path, &data, error)) return false;
    // Text cannot be mistaken for a picture: the signature bytes are the characters ">e", and no
    // valid palette line starts with ">".
    if (data.size() >= 2 && get16(data.data()) == kR16Signature) {
        IndexedPicture pic;
        if (!decode_r16(data.data(), data.size(), &pic, nullptr, error)) {
            *error = path + ": " + *error;
            return false;
        }
        pal->assign(pic.colours.begin(), pic.colours.end());
        return true;
    }
    std::string text(data.begin(), data.end());
    size_t pos = 0;
    int line_no = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The last line may lack a newline; `pos` then ends up past the text and stops the loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++line_no;
        // Carriage return counts as blank, so empty lines with DOS endings are skipped too.
        size_t s = line.find_first_not_of(" \t\r");
        if (s == std::string::npos) continue;
        if (line[s] == '#') ++s;
        size_t digits = 0;
        while (s + digits < line.size() && std::isxdigit(uint8_t(line[s + digits]))) ++digits;
        // Exactly six digits in a row: "FF8000 orange" passes, while "FF80001" has seven and
        // fails.
        if (digits != 6) {
            *error = path + " line " + std::to_string(line_no) + ": expected a colour RRGGBB";
            return false;
        }
        // The digits were checked above, so the conversion cannot throw. FF8000 gives 255, 128, 0.
        unsigned v = unsigned(std::stoul(line.substr(s, 6), nullptr, 16));
        pal->push_back(Rgb{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
    if (pal->empty() || pal->size() > 16) {
        *error = path + ": a palette holds 1 to 16 colours, this one " + std::to_string(pal->size());
        return false;
    }
    return true;
}

int encode_command(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    std::string palette_path;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--palette" && i + 1 < args.size()) palette_path = args[++i];
        else files.push_back(args[i]);
    }
    if (files.size() != 2) return usage_error("r16", "encode needs IN.png and OUT.R16");
    std::vector<std::string> inputs = {files[0]};
    if (!palette_path.empty()) inputs.push_back(palette_path);
    if (int status = refuse_clashes("r16", inputs, {files[1]})) return status;
    std::string error;
    std::vector<Rgb> palette;
    if (!palette_path.empty() && !read_palette(palette_path, &palette, &error)) {
        say("r16", error);
        return 1;
    }
    host::RgbImage img;
    IndexedPicture pic;
    std::vector<uint8_t> file;
    if (!host::read_png(files[0], &img, &error) ||
        !index_colours(img.width, img.height, img.rgb, palette_path.empty() ? nullptr : &palette, &pic, &error) ||
        !encode_r16(pic, &file, &error) || !host::write_file_atomic(files[1], file.data(), file.size(), &error)) {
        say("r16", files[0] + ": " + error);
        return 1;
    }
    return 0;
}

int decode_command(const std::vector<std::string>& args) {
    if (args.size() != 2) return usage_error("r16", "decode needs IN.R16 and OUT.png");
    if (int status = refuse_clashes("r16", {args[0]}, {args[1]})) return status;
    std::string error;
    std::vector<uint8_t> data;
    IndexedPicture pic;
    if (!read_whole(args[0], &data, &error) || !decode_r16(data.data(), data.size(), &pic, nullptr, &error)) {
        say("r16", args[0] + ": " + error);
        return 1;
    }
    host::RgbImage img;
    img.width = kR16Width;
    img.height = kR16Height;
    img.rgb.resize(pic.pixels.size() * 3);
    for (size_t i = 0; i < pic.pixels.size(); ++i) {
        const Rgb& c = pic.colours[pic.pixels[i]];
        img.rgb[i * 3] = c.r, img.rgb[i * 3 + 1] = c.g, img.rgb[i * 3 + 2] = c.b;
    }
    if (!host::write_png(args[1], img, &error)) {
        say("r16", error);
        return 1;
    }
    return 0;
}

}  // namespace

int r16_command(const std::vector<std::string>& args) {
    if (args.empty()) return usage_error("r16", "missing encode or decode");
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "encode") return encode_command(rest);
    if (args[0] == "decode") return decode_command(rest);
    return usage_error("r16", "unknown action '" + args[0] + "'");
}

}  // namespace gamekit
