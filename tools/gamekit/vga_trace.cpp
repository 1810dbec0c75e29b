// SPDX-License-Identifier: GPL-2.0-or-later
#include "gamekit/vga_trace.h"

#include <charconv>
#include <cstdio>

#include "pc/dos.h"

namespace gamekit {

namespace {

// Turns trace text into a list of checked operations, then carries them out on the emulated
// adapter. The parser cuts the text into lines and each line into words, finds the operation in a
// syntax table and lets the number readers check every operand against its range. A failing reader
// fills in the reason, which travels up unchanged and gains its line number at the top. The runner
// checks nothing again: its narrowing casts lose no bits because parsing has already bounded the
// values.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        // Trailing blanks leave an empty last word, which is dropped here, so a blank line gives
        // no words at all.
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// A hexadecimal number no larger than `max`; false with the reason.
bool hex(std::string_view s, uint32_t max, uint32_t* out, std::string* why) {
    uint32_t v = 0;
    // from_chars takes no prefix or sign: "0x3C" stops at the x, so p falls short of the end and
    // the word is refused.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (s.empty() || p != s.data() + s.size() || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
        *why = "'" + std::string(s) + "' is not a hexadecimal number";
        return false;
    }
    // A number too big for 32 bits leaves v at 0, so the error code has to be tested as well as
    // the limit.
    if (ec == std::errc::result_out_of_range || v > max) {
        char lim[16];
        std::snprintf(lim, sizeof lim, "%X", max);
        *why = "'" + std::string(s) + "' is more than " + lim;
        return false;
    }
    *out = v;
    return true;
}

bool address(std::string_view s, VgaOp* op, std::string* why) {
    size_t colon = s.find(':');
    uint32_t seg, off;
    if (colon == std::string_view::npos) {
        *why = "'" + std::string(s) + "' is not an address SEG:OFF";
        return false;
    }
    if (!hex(s.substr(0, colon), 0xFFFF, &seg, why) || !hex(s.substr(colon + 1), 0xFFFF, &off, why)) return false;
    op->port = uint16_t(seg);
    op->off = uint16_t(off);
    return true;
}

bool milliseconds(std::string_view s, uint32_t* out, std::string* why) {
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (s.empty() || p != s.data() + s.size() || ec != std::errc()) {
        *why = "'" + std::string(s) + "' is not a number of milliseconds";
        return false;
    }
    // Compared in 64 bits before the narrowing below, so a huge wait can't wrap round to a short
    // one.
    if (v > kMaxTraceWaitMs) {
        *why = "wait of " + std::string(s) + " ms is longer than an hour";
        return false;
    }
    *out = uint32_t(v);
    return true;
}

struct Syntax {
    const char* name;
    VgaOp::Kind kind;
    int args;
    const char* usage;
};
constexpr Syntax kSyntax[] = {
    {"mode", VgaOp::Mode, 1, "mode NN"},         {"out", VgaOp::Out, 2, "out PORT VAL"},
    {"outw", VgaOp::Outw, 2, "outw PORT VAL16"}, {"in", VgaOp::In, 1, "in PORT"},
    {"wr", VgaOp::Wr, 2, "wr SEG:OFF VAL"},      {"rd", VgaOp::Rd, 1, "rd SEG:OFF"},
    {"wait", VgaOp::Wait, 1, "wait MS"},
};

// Needs at least one word in w, as w[0] is read unchecked; the caller skips empty lines.
bool parse_line(const std::vector<std::string_view>& w, VgaOp* op, std::string* why) {
    const Syntax* syn = nullptr;
    for (const Syntax& s : kSyntax)
        if (w[0] == s.name) syn = &s;
    if (!syn) {
        *why = "unknown operation '" + std::string(w[0]) + "'";
        return false;
    }
    // The operation's own name is not counted: "out 3C8 0" has three words and two arguments.
    if (int(w.size()) - 1 != syn->args) {
        *why = std::string("expected ") + syn->usage;
        return false;
    }
    op->kind = syn->kind;
    uint32_t port;
    switch (syn->kind) {
        case VgaOp::Mode: return hex(w[1], 0xFF, &op->value, why);
        case VgaOp::Out:
        case VgaOp::Outw:
            if (!hex(w[1], 0xFFFF, &port, why)) return false;
            op->port = uint16_t(port);
            return hex(w[2], syn->kind == VgaOp::Out ? 0xFF : 0xFFFF, &op->value, why);
        case VgaOp::In:
            if (!hex(w[1], 0xFFFF, &port, why)) return false;
            op->port = uint16_t(port);
            return true;
        case VgaOp::Wr: return address(w[1], op, why) && hex(w[2], 0xFF, &op->value, why);
        case VgaOp::Rd: return address(w[1], op, why);
        case VgaOp::Wait: return milliseconds(w[1], &op->value, why);
    }
    return false;
}

}  // namespace

bool parse_vga_trace(std::string_view text, std::vector<VgaOp>* ops, VgaTraceError* error) {
    // After a failure, ops still holds the operations of the lines before the bad one.
    ops->clear();
    int line_no = 0;
    while (!text.empty()) {
        // Blank and comment lines count too, so the number matches what an editor shows.
        ++line_no;
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        // Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::vector<std::string_view> w = words(line);
        if (w.empty()) continue;
        VgaOp op;
        std::string why;
        if (!parse_line(w, &op, &why)) {
            *error = VgaTraceError{line_no, why};
            return false;
        }
        ops->push_back(op);
    }
    return true;
}

void run_vga_trace(const std::vector<VgaOp>& ops, const std::function<void(uint8_t)>& on_read) {
    for (const VgaOp& op : ops) {
        switch (op.kind) {
            case VgaOp::Mode: {
                dos::REGS r{};
                // The parser's limit of FFh keeps AH at 0, the BIOS function that sets the mode:
                // "mode 13" gives AX = 0013h.
                r.x.ax = uint16_t(op.value);
                dos::int86(0x10, &r, &r);
                break;
            }
            case VgaOp::Out: dos::outp(op.port, uint8_t(op.value)); break;
            case VgaOp::Outw: dos::outpw(op.port, uint16_t(op.value)); break;
            case VgaOp::In: on_read(dos::inp(op.port)); break;
            case VgaOp::Wr: dos::pokeb(op.port, op.off, uint8_t(op.value)); break;
            case VgaOp::Rd: on_read(dos::peekb(op.port, op.off)); break;
            case VgaOp::Wait: dos::delay(op.value); break;
        }
    }
}

}  // namespace gamekit
