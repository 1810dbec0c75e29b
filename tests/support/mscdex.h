// SPDX-License-Identifier: GPL-2.0-or-later
// MSCDEX device requests as a program builds them in its data segment and
// sends them through INT 2Fh 1510h (the request header: length, unit,
// command, status word at +3; input control's transfer address at +14 and
// byte count at +18; play audio's addressing mode at +13, start at +14,
// frame count at +18), and the same requests read back as they were sent.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "pc/cdrom.h"
#include "pc/dos.h"

namespace testsupport {

// A program's side of the drive: a request buffer and a transfer buffer.
struct MscdexDrive {
    dos::FarPtr req = dos::data_alloc(128), buf = dos::data_alloc(128);
    bool carry = false;  // of the last 1510h call

    static dos::REGS mscdex(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0) {
        dos::REGS r{};
        r.x.ax = ax, r.x.bx = bx, r.x.cx = cx;
        dos::int86(0x2F, &r, &r);
        return r;
    }
    // A request with the header alone; its status word.
    uint16_t send(uint8_t length, uint8_t command, uint8_t unit = 0) {
        dos::_fmemset(req, 0, 13);
        dos::pokeb(req.seg, req.off + 1, unit);
        return issue(length, command);
    }
    // Input control with control block `code`, the bytes `sent` after it.
    uint16_t ioctl(uint8_t code, std::initializer_list<uint8_t> sent = {}, uint16_t count = 11) {
        dos::_fmemset(buf, 0, 16);
        dos::pokeb(buf.seg, buf.off, code);
        int i = 1;
        for (uint8_t b : sent) dos::pokeb(buf.seg, uint16_t(buf.off + i++), b);
        dos::_fmemset(req, 0, 26);
        dos::poke(req.seg, req.off + 14, buf.off);  // transfer address: offset, then segment
        dos::poke(req.seg, req.off + 16, buf.seg);
        dos::poke(req.seg, req.off + 18, count);
        return issue(26, 3);
    }
    uint16_t play(uint32_t start, uint32_t count, uint8_t mode = 0) {
        dos::_fmemset(req, 0, 22);
        dos::pokeb(req.seg, req.off + 13, mode);
        dos::pokel(req.seg, req.off + 14, start);
        dos::pokel(req.seg, req.off + 18, count);
        return issue(22, 0x84);
    }
    uint16_t stop() { return send(13, 0x85); }
    uint16_t resume() { return send(13, 0x88); }
    uint8_t byte(int i) { return dos::peekb(buf.seg, uint16_t(buf.off + i)); }
    uint32_t dword(int i) { return dos::peekl(buf.seg, uint16_t(buf.off + i)); }
    // Location of head (-1 when the request fails).
    int64_t head(uint8_t mode = 0) {
        if (ioctl(0x01, {mode}, 6) & pc::Cdrom::kError) return -1;
        return dword(2);
    }
    bool busy() { return ioctl(0x06, {}, 5) & pc::Cdrom::kBusy; }

private:
    uint16_t issue(uint8_t length, uint8_t command) {
        dos::pokeb(req.seg, req.off, length);
        dos::pokeb(req.seg, req.off + 2, command);
        dos::REGS r{};
        dos::SREGS s;
        dos::segread(&s);
        r.x.ax = 0x1510, r.x.cx = pc::Cdrom::kDrive, r.x.bx = req.off;
        s.es = req.seg;
        dos::int86x(0x2F, &r, &r, &s);
        carry = r.x.cflag;
        return dos::peek(req.seg, req.off + 3);
    }
};

// A device request as it was sent, and for input control its control block.
struct SentRequest {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> block;  // empty unless command 3
    uint8_t command() const { return bytes.size() > 2 ? bytes[2] : 0; }
    uint8_t code() const { return block.empty() ? 0 : block[0]; }
};

inline SentRequest read_request(dos::FarPtr at) {
    SentRequest r;
    r.bytes.resize(dos::peekb(at.seg, at.off));
    dos::far_read(r.bytes.data(), at, r.bytes.size());
    if (r.command() == 3 && r.bytes.size() >= 20) {
        dos::FarPtr xfer(dos::peek(at.seg, uint16_t(at.off + 16)), dos::peek(at.seg, uint16_t(at.off + 14)));
        r.block.resize(dos::peek(at.seg, uint16_t(at.off + 18)));
        dos::far_read(r.block.data(), xfer, r.block.size());
    }
    return r;
}

}  // namespace testsupport
