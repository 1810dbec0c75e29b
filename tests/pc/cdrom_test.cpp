// SPDX-License-Identifier: GPL-2.0-or-later
// The CD-ROM drive through INT 2Fh, as a program reaches it: requests built
// in the machine's memory, answers read back from it. Discs are made of
// small WAV files; each track's samples are its number x 1000 on the left
// and its negative on the right, so the sound output shows which is heard.
#include "pc/cdrom.h"

#include <gtest/gtest.h>

#include <functional>

#include "pc/audio.h"
#include "pc/console.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "support/cd_fixture.h"
#include "support/mscdex.h"

namespace {

using testsupport::DiscFolder;

// Bits of the request status word. The tests compare the whole word, so a refusal carries kDone as
// well: kErr | kDone | 0x08 is 0x8108, with error 8 in the low byte.
constexpr uint16_t kDone = 0x0100, kBusy = 0x0200, kErr = 0x8000;
constexpr int kTracks = 12;

// Frames of track k (1-based) on the test disc: 20k, one more when the
// file ends inside a frame.
int64_t track_frames(int k) { return 20 * k + (k % 3 != 0); }
// Adds up the lengths of the tracks before k, so track 1 starts at 0 and track 3 at 21 + 41 = 62.
// One past the last track gives the lead-out.
int64_t track_start(int k) {
    int64_t s = 0;
    for (int i = 1; i < k; ++i) s += track_frames(i);
    return s;
}
// 20 x 78 frames for the twelve tracks, plus one more for each of the eight files that end inside
// a frame: 1568.
const int64_t kLeadout = track_start(kTracks + 1);

// Turns a disc address into the frame number that plays count in: 75 frames a second, 4500 a
// minute, with 00:02:00 as frame 0. 00:03:17 gives 225 + 17 - 150 = 92, and addresses below two
// seconds come out negative.
int64_t hsg(uint8_t minute, uint8_t second, uint8_t frame) { return minute * 4500 + second * 75 + frame - 150; }

// Hands the test's body to the entry function in run, which captures nothing. It holds one body at
// a time, so run must not be called from inside a body.
std::function<void()> g_body;

using Drive = testsupport::MscdexDrive;

class CdromTest : public ::testing::Test {
protected:
    DiscFolder dir;
    std::unique_ptr<pc::Machine> m;

    void boot(const std::string& cue) {
        pc::MachineConfig cfg;
        cfg.cd_cue = cue;
        m = std::make_unique<pc::Machine>(cfg);
        m->make_current();
        m->console().set_echo_notes(false);
    }
    std::string twelve_tracks() {
        std::string sheet;
        for (int k = 1; k <= kTracks; ++k) {
            std::string name = "track" + std::to_string(k) + ".wav";
            dir.sound(name, 44100, 2, 20 * k * 588 + 7 * (k % 3), int16_t(1000 * k), int16_t(-1000 * k));
            char line[100];
            std::snprintf(line, sizeof line, "FILE \"%s\" WAVE\n  TRACK %02d AUDIO\n    INDEX 01 00:00:00\n",
                          name.c_str(), k);
            sheet += line;
        }
        return dir.put("disc.cue", sheet);
    }
    void run(std::function<void()> fn) {
        g_body = std::move(fn);
        pc::ProgramResult r = m->run_program("CD",
                                             [](int, char**) {
                                                 g_body();
                                                 return 0;
                                             },
                                             {});
        EXPECT_EQ(r.status, 0);
    }
};

TEST_F(CdromTest, WithoutADiscSheetThereIsNoDrive) {
    boot("");
    run([] {
        dos::REGS r = Drive::mscdex(0x1500);
        EXPECT_EQ(r.x.bx, 0) << "no CD drive letters";
        // BX carries the signature even with no drive; AX = 0 is what says that drive 3 is not a
        // CD drive.
        r = Drive::mscdex(0x150B, 0, 3);
        EXPECT_EQ(r.x.ax, 0);
        EXPECT_EQ(r.x.bx, 0xADAD);
        EXPECT_EQ(Drive::mscdex(0x150C).x.bx, 0x0217);
        r = Drive::mscdex(0x1510, 0, 3);
        EXPECT_TRUE(r.x.cflag);
        EXPECT_EQ(r.x.ax, 0x000F) << "invalid drive";
        r = Drive::mscdex(0x1600, 0x1234, 0x5678);
        EXPECT_EQ(r.x.ax, 0x1600) << "other multiplex functions pass by unchanged";
        EXPECT_EQ(r.x.bx, 0x1234);
    });
}

TEST_F(CdromTest, ABadSheetLeavesTheDriveEmpty) {
    boot(dir.put("disc.cue", "FILE \"gone.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"));
    EXPECT_NE(m->console().notes().at(0).find("disc.cue:1: track file 'gone.wav' not found"), std::string::npos);
    run([] {
        Drive d;
        dos::REGS r = Drive::mscdex(0x1500);
        EXPECT_EQ(r.x.bx, 1);
        EXPECT_EQ(r.x.cx, 3) << "drive D:";
        EXPECT_NE(Drive::mscdex(0x150B, 0, 3).x.ax, 0);
        EXPECT_EQ(Drive::mscdex(0x150B, 0, 2).x.ax, 0) << "C: is no CD drive";
        EXPECT_EQ(d.ioctl(0x0A, {}, 7), kErr | kDone | 0x02) << "not ready";
        EXPECT_EQ(d.play(0, 75), kErr | kDone | 0x02);
        EXPECT_EQ(d.ioctl(0x06, {}, 5), kDone);
        EXPECT_EQ(d.dword(1) & 0x0800, 0x0800u) << "no disc";
    });
}

TEST_F(CdromTest, ADataOnlyDiscHasOneDataTrackThatDoesNotPlay) {
    dir.put("data.iso", std::string(2048 * 300, 'x'));
    boot(dir.put("data.cue", "FILE data.iso BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n"));
    run([] {
        Drive d;
        EXPECT_EQ(d.ioctl(0x0A, {}, 7), kDone);
        EXPECT_EQ(d.byte(1), 1);
        EXPECT_EQ(d.byte(2), 1);
        // The address is stored frame first, then second, then minute, hence the falling order of
        // the bytes. The 300 sectors put the lead-out at 00:06:00, which is 450 - 150 = 300.
        EXPECT_EQ(hsg(d.byte(5), d.byte(4), d.byte(3)), 300);
        EXPECT_EQ(d.ioctl(0x0B, {1}, 7), kDone);
        EXPECT_EQ(d.byte(6), 0x41) << "data track";
        EXPECT_EQ(d.dword(2), 0x00000200u) << "00:02:00";
        EXPECT_EQ(d.play(0, 75), kErr | kDone | 0x0C);
        EXPECT_FALSE(d.busy());
    });
}

TEST_F(CdromTest, TwelveTracksReadAsTheProgramReadsThem) {
    boot(twelve_tracks());
    run([] {
        Drive d;
        EXPECT_EQ(d.ioctl(0x09, {}, 2), kDone);
        EXPECT_EQ(d.byte(1), 0xFF) << "changed: the disc came in";
        // Reading the change state clears it, so the same request gives another answer the second
        // time.
        d.ioctl(0x09, {}, 2);
        EXPECT_EQ(d.byte(1), 0x01) << "then not changed";
        EXPECT_EQ(d.ioctl(0x06, {}, 5), kDone);
        // 0x0A11 picks four bits: 0x0010 (audio) and 0x0200 (both addressing modes) must be set,
        // 0x0800 (no disc) and 0x0001 (door open) clear.
        EXPECT_EQ(d.dword(1) & 0x0A11, 0x0210u) << "audio, both addressing modes, disc present, door closed";

        ASSERT_EQ(d.ioctl(0x0A, {}, 7), kDone);
        EXPECT_EQ(d.byte(1), 1);
        EXPECT_EQ(d.byte(2), kTracks);
        int64_t leadout = hsg(d.byte(5), d.byte(4), d.byte(3));
        EXPECT_EQ(leadout, kLeadout);
        int64_t start[kTracks];
        for (int k = 1; k <= kTracks; ++k) {
            ASSERT_EQ(d.ioctl(0x0B, {uint8_t(k)}, 7), kDone) << k;
            start[k - 1] = hsg(d.byte(4), d.byte(3), d.byte(2));
            EXPECT_EQ(d.byte(6), 0x01) << "audio track " << k;
        }
        for (int k = 1; k <= kTracks; ++k) {
            // start is indexed from 0 and tracks from 1, so start[k] is already the start of track
            // k + 1; the last track ends at the lead-out.
            int64_t next = k < kTracks ? start[k] : leadout;
            EXPECT_EQ(start[k - 1], track_start(k)) << k;
            EXPECT_EQ(next - start[k - 1], track_frames(k)) << k;
        }
        EXPECT_EQ(d.ioctl(0x0B, {13}, 7), kErr | kDone | 0x08);
        EXPECT_EQ(d.ioctl(0x0B, {0}, 7), kErr | kDone | 0x08);
    });
}

TEST_F(CdromTest, PlayStopAndResumeFollowMachineTime) {
    boot(twelve_tracks());
    run([this] {
        Drive d;
        const int64_t s = track_start(3);
        EXPECT_EQ(d.play(uint32_t(s), 60), kDone | kBusy);
        EXPECT_EQ(d.head(), s);
        dos::delay(400);
        EXPECT_EQ(d.head(), s + 30) << "75 frames a second";
        // Red Book form packs minute, second and frame into bits 16-23, 8-15 and 0-7. Frame 62 +
        // 30 = 92 reads as 0x0311, which is 00:03:17.
        uint32_t rb = uint32_t(d.head(1));
        EXPECT_EQ(hsg(uint8_t(rb >> 16), uint8_t(rb >> 8), uint8_t(rb)), s + 30) << "Red Book";

        EXPECT_EQ(d.stop(), kDone) << "paused, not busy";
        EXPECT_TRUE(m->cdrom().paused());
        dos::delay(500);
        EXPECT_EQ(d.head(), s + 30) << "the head waits";
        EXPECT_EQ(d.ioctl(0x0F, {}, 11), kDone);
        EXPECT_EQ(d.dword(1) & 0xFFFF, 1u) << "paused bit";
        EXPECT_EQ(d.dword(3), uint32_t(s + 30)) << "where a resume starts";
        EXPECT_EQ(d.dword(7), uint32_t(s + 60));

        EXPECT_EQ(d.resume(), kDone | kBusy);
        dos::delay(200);
        EXPECT_EQ(d.head(), s + 45);
        EXPECT_EQ(d.stop(), kDone);
        // The first stop keeps the position for a resume; the second drops it, and the resume
        // below is then refused.
        EXPECT_EQ(d.stop(), kDone) << "a stop while paused forgets the pause";
        d.ioctl(0x0F, {}, 11);
        EXPECT_EQ(d.dword(1) & 0xFFFF, 0u);
        EXPECT_EQ(d.resume(), kErr | kDone | 0x0C) << "nothing to resume";

        // A new play replaces the one running.
        d.play(uint32_t(track_start(2)), 10);
        d.play(uint32_t(track_start(4)), 10, 0);
        EXPECT_EQ(d.head(), track_start(4));
    });
}

TEST_F(CdromTest, APlayEndsAtTheEndOfItsRangeAndPollsSkipTheWait) {
    boot(twelve_tracks());
    run([this] {
        Drive d;
        const int64_t s = track_start(5);
        d.play(uint32_t(s), 45);  // 600 ms
        pc::Nanos t0 = m->now();
        // The first loop ends 25 frames into the play, at 333 ms, and the second at the full 600
        // ms; the checks allow a millisecond on top.
        int polls = 0;
        while (d.head() < s + 45 - 20) ++polls;  // the program's end test
        EXPECT_LE(m->now() - t0, 25 * pc::kSecond / 75 + pc::kMilli);
        EXPECT_GE(m->now() - t0, 25 * pc::kSecond / 75);
        while (d.busy()) ++polls;
        EXPECT_EQ(d.head(), s + 45) << "stopped on the last frame's end";
        EXPECT_NEAR(double(m->now() - t0), 0.6 * pc::kSecond, double(pc::kMilli));
        EXPECT_LT(polls, 500) << "polls that find nothing new let time skip to the next frame";
        d.ioctl(0x0F, {}, 11);
        EXPECT_EQ(d.dword(1) & 0xFFFF, 0u);
        EXPECT_EQ(d.dword(3), uint32_t(s));
        EXPECT_EQ(d.dword(7), uint32_t(s + 45));
    });
}

TEST_F(CdromTest, PlaysAtTheDiscEdges) {
    boot(twelve_tracks());
    run([] {
        Drive d;
        // A range past the lead-out is cut there.
        EXPECT_EQ(d.play(uint32_t(track_start(12)), 100000), kDone | kBusy);
        d.ioctl(0x0F, {}, 11);
        EXPECT_EQ(d.dword(7), uint32_t(kLeadout));
        // In mode 1 start is a packed address with the minute in bits 16-23: 0x00010200 is frame
        // 4500, past the lead-out at 1568.
        struct Case {
            uint32_t start, count;
            uint8_t mode;
            uint16_t status;
        } cases[] = {
            {uint32_t(kLeadout), 10, 0, kErr | kDone | 0x08},  // at the lead-out
            {0xFFFFFFFF, 10, 0, kErr | kDone | 0x08},
            {0x00000000, 10, 1, kErr | kDone | 0x08},  // Red Book 00:00:00 is before the disc
            {0x00000200, 10, 1, kDone | kBusy},        // 00:02:00 is the first frame
            {0x00010200, 10, 1, kErr | kDone | 0x08},  // 01:02:00 is past this disc
            {0, 10, 2, kErr | kDone | 0x0C},           // no such addressing mode
            {0, 0, 0, kDone},                          // nothing to play
        };
        for (const Case& c : cases) {
            // One stop pauses a running play and the next forgets the pause, so no case starts
            // from what the one before it left.
            d.stop();
            d.stop();
            EXPECT_EQ(d.play(c.start, c.count, c.mode), c.status) << std::hex << c.start << " mode " << int(c.mode);
        }
        // The last play that got going was at 00:02:00, frame 0; the refused and empty requests
        // after it must not move the head.
        EXPECT_EQ(d.head(), 0);
    });
}

TEST_F(CdromTest, RequestsTheDriveDoesNotKnowAreRefused) {
    boot(twelve_tracks());
    run([] {
        Drive d;
        EXPECT_EQ(d.send(13, 0x80), kErr | kDone | 0x03) << "read long: unknown command";
        EXPECT_EQ(d.send(13, 0x85, 1), kErr | kDone | 0x01) << "unknown unit";
        EXPECT_EQ(d.ioctl(0x05, {}, 11), kErr | kDone | 0x03) << "unknown control block";
        EXPECT_EQ(d.ioctl(0x0A, {}, 3), kErr | kDone | 0x05) << "transfer shorter than the block";
        EXPECT_EQ(d.ioctl(0x01, {2}, 6), kErr | kDone | 0x0C) << "no such addressing mode";
        dos::REGS r = Drive::mscdex(0x1510, 0, 2);
        EXPECT_TRUE(r.x.cflag) << "C: takes no device requests";
    });
}

TEST_F(CdromTest, TheSoundOutputCarriesWhatIsPlaying) {
    boot(twelve_tracks());
    pc::Nanos t0 = 0, t_stop = 0;
    run([&] {
        Drive d;
        dos::delay(100);
        t0 = m->now();
        d.play(uint32_t(track_start(2)), uint32_t(track_frames(2) + 10));  // into track 3
        while (d.busy()) {}
        dos::delay(100);
        d.play(uint32_t(track_start(7)), 1000);
        dos::delay(50);
        d.stop();
        t_stop = m->now();
    });
    auto at = [&](int64_t frame) {
        int16_t lr[2];
        m->audio().render(frame, 1, lr);
        return std::pair<int, int>(lr[0], lr[1]);
    };
    int64_t k0 = pc::Audio::frame_at(t0);
    EXPECT_EQ(at(k0 - 1), std::pair(0, 0)) << "silent before the play";
    EXPECT_EQ(at(k0 + 1), std::pair(2000, -2000)) << "track 2";
    int64_t boundary = k0 + track_frames(2) * pc::kSamplesPerFrame;
    EXPECT_EQ(at(boundary - pc::kSamplesPerFrame + 13), std::pair(2000, -2000)) << "the file's last sample";
    EXPECT_EQ(at(boundary - pc::kSamplesPerFrame + 14), std::pair(0, 0)) << "the rest of its last frame";
    EXPECT_EQ(at(boundary + 1), std::pair(3000, -3000)) << "then track 3, sample for sample";
    EXPECT_EQ(at(k0 + (track_frames(2) + 10) * pc::kSamplesPerFrame + 1), std::pair(0, 0)) << "the play ended";
    int64_t k_stop = pc::Audio::frame_at(t_stop);
    EXPECT_EQ(at(k_stop - 2), std::pair(7000, -7000));
    EXPECT_EQ(at(k_stop + 1), std::pair(0, 0)) << "stopped";
}

// A track file that changed after the disc went in is silence, and the
// machine says so once, however often it is played.
TEST_F(CdromTest, ATrackFileThatChangedIsSilenceWithOneMachineNote) {
    boot(twelve_tracks());
    dir.sound("track2.wav", 48000, 6, 20 * 588, 20000);
    pc::Nanos t0 = 0;
    run([&] {
        Drive d;
        t0 = m->now();
        for (int i = 0; i < 3; ++i) {
            d.play(uint32_t(track_start(2)), 10);
            while (d.busy()) {}
        }
    });
    int16_t lr[2 * 588];
    m->audio().render(pc::Audio::frame_at(t0), 588, lr);
    for (int16_t v : lr) ASSERT_EQ(v, 0);
    int notes = 0;
    for (const std::string& n : m->console().notes())
        notes += n.find("CD track file 'track2.wav' plays as silence") != std::string::npos;
    EXPECT_EQ(notes, 1);
}

}  // namespace
