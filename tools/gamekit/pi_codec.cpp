// SPDX-License-Identifier: GPL-2.0-or-later
#include "gamekit/pi_codec.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "opening/image/image.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "platform/host_files.h"

namespace gamekit {

namespace {

constexpr uint32_t kMaxLen = 131071;  // 16 ones, a zero and 16 bits
// Stands for "no code"; being unequal to 0 to 4, it excludes nothing when compared with a code.
constexpr int kNone = -1;
// Five position codes serve six distances, because code 0 stands for one of two (see Plan::match).
constexpr int kCodes = 5;

// ---- bits and codes ----

struct BitOut {
    std::vector<uint8_t> bytes;
    // Bits taken in the last byte. Starting at 8 makes the first bit open a new byte.
    int used = 8;
    // Exact length without the padding of the last byte; encodings are compared by it.
    size_t bits = 0;
    // Writes the low n bits of v, highest first, filling each byte from the top: put(5, 3) on an
    // empty stream gives the byte A0.
    void put(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (used == 8) bytes.push_back(0), used = 0;
            if (v >> i & 1) bytes.back() |= uint8_t(0x80 >> used);
            ++used;
        }
        bits += size_t(n);
    }
};

// v must not be 0, for which __builtin_clz is undefined.
int floor_log2(uint32_t v) { return 31 - __builtin_clz(v); }
int pos_bits(int code) { return code < 3 ? 2 : 3; }
// Must agree with what put_len writes, or the search in encode_best would compare wrong prices.
int len_bits(uint32_t n) { return n == 1 ? 1 : 2 * floor_log2(n) + 1; }

// The codes are 00, 01, 10, 110 and 111, so none is the start of another.
void put_pos(BitOut& out, int code) {
    if (code < 3) out.put(uint32_t(code), 2);
    else out.put(code == 3 ? 6 : 7, 3);
}

// For n with highest bit k: k ones, a zero, then the k bits below the highest. 5 gives 11 0 01,
// and 1 is a single 0. n must be at least 1.
void put_len(BitOut& out, uint32_t n) {
    int k = n == 1 ? 0 : floor_log2(n);
    if (k == 0) return out.put(0, 1);
    out.put((1u << k) - 1, k);
    out.put(0, 1);
    out.put(n - (1u << k), k);
}

// The decoder's colour lists: each colour is coded by its place in the list
// of the colour before it, and then moves to the front of that list.
struct Lists {
    uint8_t l[16][16];
    Lists() {
        // List j starts with j and counts down, wrapping round: list 2 is 2, 1, 0, 15, 14 and so
        // on.
        for (int j = 0; j < 16; ++j)
            for (int e = 0; e < 16; ++e) l[j][e] = uint8_t((j - e) & 15);
    }
    // Each list stays a permutation of 0 to 15, so the search ends for any c below 16. Places 0-1
    // are written as 1x, 2-3 as 00x, 4-7 as 010xx and 8-15 as 011xxx. In a fresh list 2, colour 0
    // is at place 2: it is written as 000 and the list becomes 0, 2, 1, 15 and so on.
    void put(BitOut& out, int before, int c) {
        uint8_t* list = l[before];
        int i = 0;
        while (list[i] != c) ++i;
        for (int k = i; k > 0; --k) list[k] = list[k - 1];
        list[0] = uint8_t(c);
        if (i < 2) out.put(uint32_t(2 | i), 2);
        else if (i < 4) out.put(uint32_t(i - 2), 3);
        else if (i < 8) out.put(uint32_t(0x08 | (i - 4)), 5);
        else out.put(uint32_t(0x18 | (i - 8)), 6);
    }
};

// ---- the stream the decoder builds ----

// Two lines of the first pair above the picture, the picture, and its last
// row repeated up to a whole group of four rows (the decoder outputs four
// rows at a time and reads until the last group is complete).
struct Plan {
    int w = 0;
    size_t n = 0;  // pixels
    std::vector<uint8_t> p;
    // For each of the six distances, the number of equal pairs from each pair on.
    std::vector<uint32_t> run[6];
    ptrdiff_t dists[6];

    // Five rows of picture round up to eight, plus the two lines above make ten. The row count is
    // even, so the pixels divide into pairs even when the width is odd; a pair may then span two
    // rows.
    Plan(const PiPicture& pic) : w(pic.width) {
        size_t rows = (size_t(pic.height) + 3) / 4 * 4;
        n = size_t(w) * (rows + 2);
        p.resize(n);
        const uint8_t* px = pic.pixels.data();
        size_t picture = size_t(w) * pic.height;
        for (size_t i = 0; i < 2 * size_t(w); i += 2) p[i] = px[0], p[i + 1] = picture > 1 ? px[1] : px[0];
        std::copy_n(px, picture, p.begin() + 2 * w);
        for (size_t i = 2 * size_t(w) + picture; i < n; ++i) p[i] = p[i - w];
        // The order matters to match(): the first two belong to code 0 and the other four to codes
        // 1 to 4.
        const ptrdiff_t d[6] = {2, 4, w, 2 * w, w - 1, w + 1};
        for (int k = 0; k < 6; ++k) {
            dists[k] = d[k];
            run[k].assign(n / 2 + 1, 0);
            if (d[k] <= 0 || d[k] > 2 * w) continue;  // outside the two lines the decoder keeps
            // Going backwards lets each run extend the one after it; the extra zero entry at n / 2
            // ends the last run. A run may be longer than its distance, since a copy can read
            // pixels it has just produced.
            for (size_t i = n - 2;; i -= 2) {
                bool eq = p[i] == p[i - d[k]] && p[i + 1] == p[i + 1 - d[k]];
                run[k][i / 2] = eq ? std::min(run[k][i / 2 + 1] + 1, kMaxLen) : 0;
                // Tested before the step because i is unsigned. Pairs in the two lines above the
                // picture are sources only and are not encoded.
                if (i == 2 * size_t(w)) break;
            }
        }
    }
    // Pairs that position code `code` copies correctly from pixel i on.
    uint32_t match(int code, size_t i) const {
        // Code 0 means distance 2 after two equal pixels and distance 4 otherwise. The choice
        // rests on pixels before i, which a decoder already has, so it costs no bits.
        int k = code == 0 ? (p[i - 1] == p[i - 2] ? 0 : 1) : code + 1;
        return run[k][i / 2];
    }
};

struct Emitter {
    const Plan& plan;
    BitOut out;
    Lists lists;
    // Totals for the colour codes of raw pairs alone, without position codes and the bits between
    // pairs; encode_pi derives its average price from them.
    size_t raw_pairs = 0, raw_bits = 0;
    explicit Emitter(const Plan& pl) : plan(pl) {
        // The stream opens with the colours of the first pair, which also fill the two lines
        // above. The first picture pair thus matches at distance 2 * w, so both encoders can begin
        // with a copy.
        size_t i = 2 * size_t(plan.w);
        lists.put(out, 0, plan.p[i]);
        lists.put(out, plan.p[i], plan.p[i + 1]);
    }
    void copy(int code, uint32_t n) {
        put_pos(out, code);
        put_len(out, n);
    }
    // Codes each pixel after the one to its left in stream order, so i - 1 may lie in the row
    // above. The lists change with every call, which is why pairs must be emitted in picture
    // order.
    void pair(size_t i) {
        size_t before = out.bits;
        lists.put(out, plan.p[i - 1], plan.p[i]);
        lists.put(out, plan.p[i], plan.p[i + 1]);
        raw_bits += out.bits - before;
        ++raw_pairs;
    }
};

// The longest copy at every step (ties to the shorter code); raw pairs only
// where no copy is allowed, until one is.
Emitter encode_greedy(const Plan& plan) {
    Emitter e(plan);
    size_t i = 2 * size_t(plan.w);
    int prev = kNone;
    while (i < plan.n) {
        int best = kNone;
        uint32_t len = 0;
        for (int c = 0; c < kCodes; ++c) {
            // A code may not follow itself, since its repetition announces raw pairs.
            uint32_t m = c == prev ? 0 : plan.match(c, i);
            if (m > len || (m == len && m && pos_bits(c) < pos_bits(best))) best = c, len = m;
        }
        if (best != kNone) {
            e.copy(best, len);
            i += 2 * size_t(len);
            prev = best;
            continue;
        }
        // prev is a real code here: the first pair has a match, and a raw stretch ends only where
        // a copy is possible or the data ends.
        put_pos(e.out, prev);  // the same code again: raw pairs
        for (;;) {
            e.pair(i);
            i += 2;
            // No continuation bit follows the very last pair.
            if (i == plan.n) break;
            bool any = false;
            for (int c = 0; c < kCodes && !any; ++c) any = plan.match(c, i) > 0;
            // 1 announces another raw pair, 0 a return to copies.
            e.out.put(!any, 1);
            if (any) break;
        }
        // After raw pairs every code is allowed again, even the one that introduced them.
        prev = kNone;
    }
    return e;
}

// The cheapest sequence by dynamic programming from the end, with the states
// "after a copy with code c", "after raw pairs" and "at the start"; a raw
// pair is priced at the greedy encoding's average.
Emitter encode_best(const Plan& plan, uint32_t pair_cost /* in 1/16 bit */) {
    // A quarter of the range, so that prices can be added to it without wrapping.
    constexpr uint32_t kInf = std::numeric_limits<uint32_t>::max() / 4;
    constexpr int kRaw = 5, kStart = 6, kStates = 7;
    const size_t first = size_t(plan.w), last = plan.n / 2;  // pair indices
    // One more than the number of pairs: the extra row is the end, where every state costs
    // nothing.
    const size_t count = last - first + 1;
    std::vector<uint32_t> cost(count * kStates, kInf);
    std::vector<uint8_t> choice(count * kStates, 0);
    // The copy length chosen for each pair and code; it does not depend on the state, so it is
    // stored once for all of them.
    std::vector<uint32_t> length(count * kCodes, 0);
    auto at = [&](size_t q, int s) -> uint32_t& { return cost[(q - first) * kStates + s]; };
    for (int s = 0; s < kStates; ++s) at(last, s) = 0;
    for (size_t q = last; q-- > first;) {
        uint32_t copy[kCodes];
        for (int c = 0; c < kCodes; ++c) {
            copy[c] = kInf;
            uint32_t m = plan.match(c, 2 * q);
            if (!m) continue;
            // The longest length of each length code, and the match itself.
            for (uint32_t top = 1;; top = top * 2 + 1) {
                // A match of 10 tries the lengths 1, 3, 7 and 10. Stopping short can pay when a
                // better copy starts there.
                uint32_t n = std::min(top, m);
                uint32_t v = 16 * uint32_t(pos_bits(c) + len_bits(n)) + at(q + n, c);
                if (v < copy[c]) copy[c] = v, length[(q - first) * kCodes + c] = n;
                if (n == m) break;
            }
        }
        // Leaves *which alone when no copy is possible; the infinite price then keeps that choice
        // from being followed.
        auto cheapest_copy = [&](int except, uint8_t* which) {
            uint32_t best = kInf;
            for (int c = 0; c < kCodes; ++c)
                if (c != except && copy[c] < best) best = copy[c], *which = uint8_t(c);
            return best;
        };
        uint8_t* ch = &choice[(q - first) * kStates];
        // Raw pairs are not offered at the start, as there is no earlier code to repeat.
        at(q, kStart) = cheapest_copy(kNone, &ch[kStart]);
        uint32_t raw_on = pair_cost + at(q + 1, kRaw);
        uint32_t stop = cheapest_copy(kNone, &ch[kRaw]);
        if (raw_on <= stop) ch[kRaw] = kRaw;
        // Prices are in 1/16 bit, so 16 is one whole bit.
        at(q, kRaw) = 16 + std::min(raw_on, stop);  // the bit after a raw pair
        for (int c = 0; c < kCodes; ++c) {
            uint32_t v = cheapest_copy(c, &ch[c]);
            // Entering raw pairs costs the repeated code c; continuing them costs only the bit
            // counted in the raw state.
            uint32_t raw = 16 * uint32_t(pos_bits(c)) + raw_on;
            if (raw < v) v = raw, ch[c] = kRaw;
            at(q, c) = v;
        }
    }
    // The table is filled, so the stream is now written forwards by following the stored choices;
    // the colour lists need this order to evolve as in the decoder.
    Emitter e(plan);
    size_t q = first;
    int s = kStart;
    while (q < last) {
        uint8_t ch = choice[(q - first) * kStates + s];
        // This bit belongs to the previous raw pair, and the loop ends before one could follow the
        // last pair.
        if (s == kRaw) e.out.put(ch == kRaw, 1);
        if (ch == kRaw) {
            if (s != kRaw) put_pos(e.out, s);
            e.pair(2 * q);
            q += 1;
            s = kRaw;
        } else {
            uint32_t n = length[(q - first) * kCodes + ch];
            e.copy(ch, n);
            q += n;
            s = ch;
        }
    }
    return e;
}

std::vector<uint8_t> header(const PiPicture& pic) {
    std::vector<uint8_t> f = {'P', 'i'};
    // 1A ends the comment, so one inside it would cut the header short.
    for (char c : pic.comment)
        if (c != 0x1A) f.push_back(uint8_t(c));
    f.push_back(0x1A);
    f.push_back(0x00);  // no dummy bytes
    f.push_back(pic.default_palette ? 0x80 : 0x00);
    f.push_back(1), f.push_back(1);  // aspect ratio 1:1
    f.push_back(4);                  // bits per pixel
    for (char c : std::string("GKIT")) f.push_back(uint8_t(c));
    f.push_back(0), f.push_back(0);  // no extension
    // Sizes are stored high byte first: 640 becomes 02 80.
    f.push_back(uint8_t(pic.width >> 8)), f.push_back(uint8_t(pic.width));
    f.push_back(uint8_t(pic.height >> 8)), f.push_back(uint8_t(pic.height));
    if (!pic.default_palette)
        for (auto& e : pic.palette)
            for (uint8_t v : e) f.push_back(uint8_t((v & 15) * 0x11));
    return f;
}

}  // namespace

// Expects width * height pixels with values below 16, which index the colour lists.
std::vector<uint8_t> encode_pi(const PiPicture& pic, PiParse parse) {
    Plan plan(pic);
    Emitter e = encode_greedy(plan);
    // The exhaustive search needs a few bytes per pair; huge pictures stay greedy.
    if (parse == PiParse::best && plan.n / 2 <= (size_t(1) << 20)) {
        // 100 raw pairs in 700 bits give 112, that is 7 bits each; with no raw pairs to measure, 8
        // bits are assumed.
        uint32_t pair_cost = e.raw_pairs ? uint32_t(16 * e.raw_bits / e.raw_pairs) : 16 * 8;
        Emitter b = encode_best(plan, pair_cost);
        // The search used an average price for raw pairs, so its real size can exceed the greedy
        // one and must be compared. Only the bits are moved, as the reference member makes Emitter
        // unassignable.
        if (b.out.bits < e.out.bits) e.out = std::move(b.out);
    }
    std::vector<uint8_t> f = header(pic);
    f.insert(f.end(), e.out.bytes.begin(), e.out.bytes.end());
    return f;
}

// Fills a local result first, so *info is unchanged on failure. The number of bits per pixel is
// reported but not judged here.
bool read_pi_info(const std::vector<uint8_t>& f, PiInfo* info, std::string* error) {
    auto fail = [&](const std::string& what) {
        *error = what;
        return false;
    };
    size_t n = f.size(), i = 2;
    if (n < 2 || f[0] != 'P' || f[1] != 'i') return fail("not a Pi picture (no \"Pi\" signature)");
    PiInfo r;
    while (i < n && f[i] != 0x1A) r.comment.push_back(char(f[i++]));
    // Checks that the terminator was found and steps over it in one go.
    if (i++ >= n) return fail("header cut short in the comment");
    while (i < n && f[i] != 0) ++i;
    if (i++ >= n) return fail("header cut short before the mode byte");
    // Ten fixed bytes: mode, two for the aspect ratio, bits per pixel, four that are skipped, and
    // the extension's length.
    if (n - i < 10) return fail("header cut short");
    r.default_palette = f[i] & 0x80;
    r.planes = f[i + 3];
    size_t ext = size_t(f[i + 8]) << 8 | f[i + 9];
    i += 10;
    // The 4 covers the width and height that follow the extension.
    if (n - i < ext + 4) return fail("header cut short in the extension");
    i += ext;
    r.width = f[i] << 8 | f[i + 1];
    r.height = f[i + 2] << 8 | f[i + 3];
    i += 4;
    if (r.default_palette) {
        for (int c = 0; c < 16; ++c)
            for (int k = 0; k < 3; ++k) r.palette[c][k] = opening::DFTPAL[c][k];
    } else {
        if (n - i < 48) return fail("header cut short in the palette");
        // Three bytes per colour, of which only the high four bits are kept.
        for (int j = 0; j < 48; ++j) r.palette[j / 3][j % 3] = f[i + j] >> 4;
        i += 48;
    }
    r.data_offset = i;
    *info = r;
    return true;
}

namespace {

const char* decoder_result(int r) {
    switch (r) {
        case opening::PI_SMALL_BUFFER: return "work buffer too small";
        case opening::PI_NOT_16_COLOURS: return "not 4 bits per pixel";
        case opening::PI_NOT_PI: return "no \"Pi\" signature";
        case opening::PI_LONG_HEADER: return "header longer than the first block";
        case opening::PI_BAD_WIDTH: return "width 0 or above 640, or height 0";
        case opening::PI_TOO_LARGE: return "larger than its buffer";
        case opening::PI_BAD_LENGTH: return "a copy length of more than 16 bits of length code (damaged data)";
        default: return "DOS error";
    }
}

// What the program inside the machine works on: one decode at each X.
struct DecodeJob {
    // lx is the row length in bytes, not pixels; ly is the number of lines.
    uint16_t lx = 0, ly = 0;
    std::vector<uint16_t> xs;
    // The code of the last decode; a nonzero one ends the series.
    int16_t result = 0;
    opening::GBH gbh{};
    std::vector<std::vector<uint8_t>> planes;  // 4 per decode
};
// The program's entry point takes only argc and argv, so the job reaches it through this pointer,
// set just for the duration of the run.
thread_local DecodeJob* g_job = nullptr;

// A return of 1 means too little memory. Errors of the decoder go into the job instead, so the
// caller can tell the two apart.
int decode_main(int, char**) {
    DecodeJob& j = *g_job;
    uint32_t size = uint32_t(j.lx) * j.ly;
    dos::FarPtr work = dos::farmalloc(0x4000), planes[4];
    for (auto& p : planes) p = dos::farmalloc(size);
    if (work.is_null() || planes[3].is_null()) return 1;
    j.gbh.lx = j.lx, j.gbh.ly = j.ly;
    // Plane k supplies bit k of the colour index when decode_pi puts the pixels together, so this
    // order must match.
    j.gbh.pb = planes[0].seg, j.gbh.pr = planes[1].seg, j.gbh.pg = planes[2].seg, j.gbh.pe = planes[3].seg;
    for (uint16_t x : j.xs) {
        j.result = opening::_gPiLoad(&j.gbh, "PIC.GRA", work.seg, 0x4000, x, 0, 100, 0, 0, {});
        if (j.result) break;
        for (int k = 0; k < 4; ++k) {
            j.planes.emplace_back(size);
            // Copied out at once, because the next decode uses the same planes.
            dos::far_read(j.planes.back().data(), planes[k], size);
        }
    }
    for (auto& p : planes) dos::farfree(p);
    dos::farfree(work);
    return 0;
}

}  // namespace

// The decoder writes whole bytes only: a width that is not a multiple of 8
// is decoded a second time moved right so that its last byte is whole.
bool decode_pi(const std::vector<uint8_t>& file, PiPicture* pic, std::string* error) {
    PiInfo info;
    if (!read_pi_info(file, &info, error)) return false;
    if (info.planes != 4)
        return (*error = "not a 16-colour picture (" + std::to_string(info.planes) + " bits per pixel)"), false;
    if (info.width < 8 || info.width > kPiMaxWidth || info.height < 1)
        return (*error = "picture is " + std::to_string(info.width) + "x" + std::to_string(info.height) +
                         ", must be 8-640 pixels wide and at least 1 high"),
               false;
    DecodeJob job;
    job.lx = uint16_t((info.width + 7) / 8);
    job.ly = uint16_t(info.height);
    const int whole = info.width / 8 * 8, shift = (8 - info.width % 8) % 8;
    job.xs = {0};
    if (shift) job.xs.push_back(uint16_t(shift));
    if (uint32_t(job.lx) * job.ly > 0x10000)
        return (*error = "picture of " + std::to_string(info.height) + " lines is too tall to decode here"), false;

    std::string dir = platform::make_scratch_folder("gamekit_pi_");
    if (dir.empty()) return (*error = "cannot make a scratch folder"), false;
    {
        std::ofstream out(platform::utf8_path(dir + "/PIC.GRA"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    pc::MachineConfig cfg;
    cfg.data_dir = dir;
    int status;
    {
        pc::Machine m(cfg);
        m.make_current();
        g_job = &job;
        status = m.run_program("GAMEKIT", decode_main, {}).status;
        g_job = nullptr;
    }
    std::filesystem::remove_all(platform::utf8_path(dir));
    if (status != 0) return (*error = "the machine has too little memory for the picture"), false;
    if (job.result != 0)
        return (*error = "the decoder refused it: " + std::string(decoder_result(job.result)) + " (" +
                         std::to_string(job.result) + ")"),
               false;
    PiPicture out;
    out.width = info.width;
    out.height = info.height;
    out.default_palette = info.default_palette;
    out.comment = info.comment;
    for (int c = 0; c < 16; ++c)
        for (int k = 0; k < 3; ++k) out.palette[c][k] = job.gbh.pal[c][k];
    out.pixels.resize(size_t(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            int pass = x < whole ? 0 : 1, at = x + (pass ? shift : 0);
            size_t byte = size_t(y) * job.lx + at / 8;
            int bit = 0x80 >> (at % 8), c = 0;
            for (int k = 0; k < 4; ++k)
                if (job.planes[size_t(4 * pass + k)][byte] & bit) c |= 1 << k;
            out.pixels[size_t(y) * out.width + x] = uint8_t(c);
        }
    *pic = std::move(out);
    return true;
}

}  // namespace gamekit
