// A stand-in MSCDEX on INT 2Fh with one drive (D:) and a disc made of track
// starts: it keeps the bytes of every device request, can fail chosen
// requests, and moves its head with machine time while it plays.
#pragma once
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "pc/dos.h"
#include "pc/machine.h"

namespace soundtest {

struct FakeDisc {
    bool installed = true;
    bool serves = true;  // MSCDEX answers 150Bh for the drive
    uint8_t drive = 3;  // D:
    uint8_t lowest = 1;
    std::vector<int32_t> starts;  // HSG start of each track
    int32_t leadout = 0;
    bool data_only = false;       // track 1 is a data track

    // Requests to fail: key = command (3: input control, high byte its control code).
    std::map<int, int> fail;      // how many of the next such requests fail
    int invalid_disk_change = 0;  // disk information requests answered with error 0Fh

    std::vector<std::vector<uint8_t>> requests;  // each request as sent
    std::vector<std::vector<uint8_t>> blocks;    // the control block of each input control request
    std::vector<uint16_t> functions;             // AX of every INT 2Fh call

    bool playing = false;
    int32_t play_from = 0, play_to = 0;  // [from, to)
    pc::Nanos play_t0 = 0;
    int32_t head = 0;
    std::optional<int32_t> head_override;

    static int key(uint8_t command, uint8_t code = 0) { return command | code << 8; }
    int32_t position() {
        if (head_override) return *head_override;
        if (playing) {
            int64_t f = play_from + (pc::Machine::current().now() - play_t0) * 75 / pc::kSecond;
            if (f >= play_to) playing = false, head = play_to;
            else head = int32_t(f);
        }
        return head;
    }
    std::vector<uint8_t> last(uint8_t command) const {
        for (size_t i = requests.size(); i-- > 0;)
            if (requests[i][2] == command) return requests[i];
        return {};
    }
    int count_of(uint8_t command, uint8_t code = 0) const {
        int n = 0;
        for (size_t i = 0; i < requests.size(); ++i)
            if (requests[i][2] == command && (command != 3 || blocks[i][0] == code)) ++n;
        return n;
    }
};

inline FakeDisc& disc() {
    static FakeDisc d;
    return d;
}

// Red Book frame, second, minute of an HSG address.
inline void put_msf(uint8_t* p, int32_t hsg) {
    int32_t v = hsg + 150;
    p[0] = uint8_t(v % 75);
    p[1] = uint8_t(v / 75 % 60);
    p[2] = uint8_t(v / 4500);
}

inline void answer_ioctl(FakeDisc& d, uint8_t* req, uint16_t& status) {
    dos::FarPtr xfer = dos::FarPtr::from_value(uint32_t(req[14] | req[15] << 8 | req[16] << 16 | req[17] << 24));
    uint16_t n = uint16_t(req[18] | req[19] << 8);
    std::vector<uint8_t> blk(n ? n : 1);
    dos::far_read(blk.data(), xfer, blk.size());
    d.blocks.push_back(blk);
    const uint8_t code = blk[0];
    if (code == 0x0A && d.invalid_disk_change > 0) {
        --d.invalid_disk_change;
        status = 0x810F;
        return;
    }
    if (auto it = d.fail.find(FakeDisc::key(3, code)); it != d.fail.end() && it->second > 0) {
        --it->second;
        status = 0x8002;
        return;
    }
    switch (code) {
        case 0x01: {
            int32_t p = d.position();
            std::memcpy(&blk[2], &p, 4);
            break;
        }
        case 0x0A:
            blk[1] = d.lowest;
            blk[2] = uint8_t(d.lowest + d.starts.size() - 1);
            put_msf(&blk[3], d.leadout);
            break;
        case 0x0B: {
            size_t t = blk[1] - d.lowest;
            if (t >= d.starts.size()) {
                status = 0x8003;
                return;
            }
            put_msf(&blk[2], d.starts[t]);
            blk[6] = (t == 0 && d.data_only) ? 0x41 : 0x01;
            break;
        }
        default:
            break;
    }
    dos::far_write(xfer, blk.data(), blk.size());
}

inline void fake_int2f(dos::IntFrame& f) {
    FakeDisc& d = disc();
    d.functions.push_back(f.r.x.ax);
    if (!d.installed) return;  // nothing answers: BX stays as it was
    switch (f.r.x.ax) {
        case 0x1500:
            f.r.x.bx = 1;
            f.r.x.cx = d.drive;
            return;
        case 0x150B:
            f.r.x.bx = 0xADAD;
            f.r.x.ax = (d.serves && f.r.x.cx == d.drive) ? 0x5AD8 : 0;
            return;
        case 0x150C:
            f.r.x.bx = 0x020A;
            return;
        case 0x1510:
            break;
        default:
            return;
    }
    dos::FarPtr at(f.s.es, f.r.x.bx);
    uint8_t len = dos::peekb(at.seg, at.off);
    std::vector<uint8_t> req(len);
    dos::far_read(req.data(), at, len);
    d.requests.push_back(req);
    if (req[2] != 3) d.blocks.emplace_back();
    uint16_t status = 0x0100;  // done
    if (f.r.x.cx != d.drive) {
        status = 0x8001;
    } else if (req[2] == 3) {
        answer_ioctl(d, req.data(), status);
    } else if (auto it = d.fail.find(FakeDisc::key(req[2])); it != d.fail.end() && it->second > 0) {
        --it->second;
        status = 0x8002;
    } else if (req[2] == 0x84) {
        int32_t from, count;
        std::memcpy(&from, &req[14], 4);
        std::memcpy(&count, &req[18], 4);
        d.playing = true;
        d.play_from = d.head = from;
        d.play_to = from + count;
        d.play_t0 = pc::Machine::current().now();
    } else if (req[2] == 0x85) {
        d.position();
        d.playing = false;
    }
    dos::poke(at.seg, uint16_t(at.off + 3), status);
}

// Fresh disc with tracks of the given lengths (frames), the first at 2:00:00.
inline void insert_disc(const std::vector<int32_t>& lengths, int32_t first = 2 * 4500 - 150) {
    FakeDisc& d = disc();
    d = FakeDisc{};
    int32_t at = first;
    for (int32_t n : lengths) {
        d.starts.push_back(at);
        at += n;
    }
    d.leadout = at;
    pc::Machine& m = pc::Machine::current();
    m.set_vector(0x2F, m.bios_isr(fake_int2f));
}

}  // namespace soundtest
