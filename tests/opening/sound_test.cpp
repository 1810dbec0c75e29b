// SPDX-License-Identifier: GPL-2.0-or-later
// Music and sound effects against the machine's CD-ROM drive: the CD
// service's requests byte for byte, its retries when the drive refuses one,
// end detection and looping; the device code from GAME.INI; the sound-effect
// command through the command interpreter.
#include "opening/sound/sound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gamekit/demo.h"
#include "opening/memory/memory.h"
#include "pc/cdrom.h"
#include "pc/command.h"
#include "pc/programs.h"
#include "pc/sound_player.h"
#include "support/cd_fixture.h"
#include "support/dos_fixture.h"
#include "support/mscdex.h"

namespace {

using namespace opening;
using testsupport::SentRequest;

// Command lines that reached the command interpreter.
std::vector<std::string>& commands() {
    // One list serves the whole test binary, because probe_main has the plain argc/argv signature
    // and can't reach the fixture. run_sound empties it before each program.
    static std::vector<std::string> c;
    return c;
}
// There is a single word, so two Probes alive at once would both record the later one's word.
std::string& probe_word() {
    static std::string w;
    return w;
}
// Joins the word and the arguments with single spaces, leaving out argv[0], and returns 0 so that
// the caller sees a command that succeeded.
int probe_main(int argc, char** argv) {
    std::string line = probe_word();
    for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
    commands().push_back(line);
    return 0;
}
// While alive, a program of the registry is replaced by one that records
// its command line (starting with `word`).
struct Probe {
    std::string name;
    // The entry that the destructor registers again. The test has to pass it in, as the
    // constructor does not look it up; a wrong one would stay in the registry for later tests.
    pc::ProgramMain real;
    Probe(const char* program, const char* word, pc::ProgramMain entry) : name(program), real(entry) {
        probe_word() = word;
        pc::register_program(name, probe_main);
    }
    ~Probe() { pc::register_program(name, real); }
};

// What reached the drive, and which requests it is to refuse: by command
// (3: input control, with its control code), how many of the next ones.
struct DriveLog {
    // Refused requests are in here too, since see() records a request before it decides on it.
    std::vector<SentRequest> sent;
    std::map<int, int> refuse;
    std::map<int, uint16_t> refuse_with;  // status of a refusal; "not ready" unless set

    // Command in the low byte, control code in the high one: key(3, 0x0A) is 0x0A03. Requests
    // without a control code use code 0, so a refused stop is simply key(0x85).
    static int key(uint8_t command, uint8_t code = 0) { return command | code << 8; }
    // The drive's refuse hook. It returns 0 to let the request through, or the status word to
    // refuse it with.
    uint16_t see(dos::FarPtr at) {
        sent.push_back(testsupport::read_request(at));
        const SentRequest& r = sent.back();
        const int k = key(r.command(), r.code());
        auto it = refuse.find(k);
        // A count that has run down stays in the map as 0 and means the same as no entry: accept.
        if (it == refuse.end() || it->second == 0) return 0;
        --it->second;
        auto st = refuse_with.find(k);
        return st == refuse_with.end() ? uint16_t(pc::Cdrom::kError | pc::Cdrom::kNotReady) : st->second;
    }
    // The code has to match as well, so count_of(3) counts only input control with code 0, not
    // every input control request.
    int count_of(uint8_t command, uint8_t code = 0) const {
        int n = 0;
        for (const SentRequest& r : sent) n += r.command() == command && r.code() == code;
        return n;
    }
    // The bytes of the newest request with this command, or an empty vector if there was none,
    // which then fails the comparison with an expected record.
    std::vector<uint8_t> last(uint8_t command) const {
        // The index is tested before it is decremented, so entry 0 is still visited and the
        // unsigned index is never used after wrapping.
        for (size_t i = sent.size(); i-- > 0;)
            if (sent[i].command() == command) return sent[i].bytes;
        return {};
    }
};

// Reached through a function so that lambdas without captures, such as the refuse hook and most
// test bodies, can use the same log.
DriveLog& drive_log() {
    static DriveLog log;
    return log;
}

class Sound : public testsupport::DosTest {
protected:
    testsupport::DiscFolder discs;

    // A disc of audio tracks of these lengths (frames) in the drive, or of
    // one data track with `data_only`; the machine restarted with it.
    void insert(const std::vector<int>& frames, bool data_only = false) {
        // With data_only the lengths are ignored and the disc gets no audio tracks. The
        // configuration must be set before boot(), which starts the machine from it.
        cfg.cd_cue = data_only ? discs.disc({}, true) : discs.disc(frames);
        boot();
    }
    pc::Cdrom& drive() { return m->cdrom(); }
    // Runs `fn` in a program that starts the sound service as cold_start does.
    void run_sound(std::function<void()> fn) {
        // Both logs start empty for each program, so a test that calls run_sound several times
        // counts from zero each time. Refusals must therefore be arranged inside `fn`; set
        // earlier, they would be wiped here.
        commands().clear();
        drive_log() = DriveLog{};
        // Set on every run because insert() boots the machine again between runs.
        drive().refuse = [](dos::FarPtr at) { return drive_log().see(at); };
        auto r = run([&] {
            bgm_init();
            fn();
        });
        // A failed ASSERT here returns from this helper only; the calling test carries on with its
        // next statement.
        ASSERT_EQ(r.status, 0);
    }
    static DriveLog& log() { return drive_log(); }
};

// The input control request: header of 26 bytes, command 3, the transfer
// address of CdRomUseBuf, the byte count, nothing else.
std::vector<uint8_t> ioctl_record(uint16_t count) {
    // Starts as zeros, so the comparison also demands that every byte not set below is zero in the
    // real request.
    std::vector<uint8_t> r(26, 0);
    r[0] = 0x1A;
    r[2] = 3;
    // Far address as offset then segment, each low byte first. CdRomUseBuf is read at the time of
    // the call, so the tests build these records inside the running program.
    r[14] = uint8_t(CdRomUseBuf.off), r[15] = uint8_t(CdRomUseBuf.off >> 8);
    r[16] = uint8_t(CdRomUseBuf.seg), r[17] = uint8_t(CdRomUseBuf.seg >> 8);
    // Only the low byte of the count is filled in, which is enough for the counts used here, the
    // largest being 11.
    r[18] = uint8_t(count);
    return r;
}

// The 22-byte play request: start frame at byte 14, number of frames at byte 18. play_record(1000,
// 2000) holds E8 03 00 00 and then D0 07 00 00 there, on a little-endian host.
std::vector<uint8_t> play_record(int32_t start, int32_t count) {
    std::vector<uint8_t> r(22, 0);
    r[0] = 0x16;
    r[2] = 0x84;
    std::memcpy(&r[14], &start, 4);
    std::memcpy(&r[18], &count, 4);
    return r;
}

// A request that is nothing but its 13-byte header, as used for stop or pause (85h) and resume
// (88h).
std::vector<uint8_t> header_record(uint8_t command) {
    std::vector<uint8_t> r(13, 0);
    r[0] = 0x0D;
    r[2] = command;
    return r;
}

// Asks the machine's drive object directly. fnCdRomHeadLocation would send a request and so change
// the log the tests count.
int32_t head() { return int32_t(pc::Machine::current().cdrom().head()); }
bool playing() { return pc::Machine::current().cdrom().playing(); }
// Waits (in machine time) until the drive's head reaches `frame`.
void wait_for_head(int32_t frame) {
    while (head() < frame && playing()) dos::delay(1);
}

TEST_F(Sound, InitialiseSendsTheRequestsByteForByteAndFillsTheTable) {
    insert({1000, 2000, 3000});
    run_sound([] {
        ASSERT_EQ(fnCdRomInitialize(), 0);
        // media changed, disk information (audio check, then the lead-out),
        // three track starts, stop twice
        const std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> want = {
            {ioctl_record(2), {0x09}},    {ioctl_record(7), {0x0A}},    {ioctl_record(7), {0x0A}},
            {ioctl_record(7), {0x0B, 1}}, {ioctl_record(7), {0x0B, 2}}, {ioctl_record(7), {0x0B, 3}},
            {header_record(0x85), {}},    {header_record(0x85), {}},
        };
        ASSERT_EQ(log().sent.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(log().sent[i].bytes, want[i].first);
            ASSERT_GE(log().sent[i].block.size(), want[i].second.size());
            for (size_t k = 0; k < want[i].second.size(); ++k) EXPECT_EQ(log().sent[i].block[k], want[i].second[k]);
        }
        EXPECT_EQ(stCDROM.TotalCdMusic, 3);
        EXPECT_EQ(stCDROM.StartFrame[0], 0);  // 00:02:00, the first frame of the disc
        EXPECT_EQ(stCDROM.StartFrame[2], 3000);
        EXPECT_EQ(stCDROM.FrameCount[0], 1000);
        EXPECT_EQ(stCDROM.FrameCount[2], 3000);  // the last track runs to the lead-out
        EXPECT_EQ(TotalCdRomFrameCount, 6000);
        EXPECT_EQ(NowCdRomDriver, 'D');
        EXPECT_EQ(CdRomActive, 1);
        EXPECT_EQ(CdRomRunning, 0);
        EXPECT_EQ(NowPlayMusicIndex, -1);  // nothing about the current play is touched

        ASSERT_EQ(fnCdRomPlayCdMusic(1), 0);
        EXPECT_EQ(log().sent.back().bytes, play_record(1000, 2000));
        EXPECT_TRUE(playing());
        EXPECT_EQ(NowEndFrame, 1000 + 2000 - 2);
        EXPECT_EQ(fnCdRomHeadLocation('D'), 1000);
        EXPECT_EQ(log().sent.back().bytes, ioctl_record(6));
        EXPECT_EQ(log().sent.back().block[1], 0);  // HSG addressing
        EXPECT_EQ(fnGetCdRomMscdexVersion(), pc::Cdrom::kVersion);
    });
}

TEST_F(Sound, DriverLevelRequestsAndTheirFailures) {
    insert({500});
    run_sound([] {
        ASSERT_EQ(fnCdRomInitialize(), 0);
        ASSERT_EQ(fnCdRomPlayCdMusic(0), 0);  // a play for the pause to pause and the resume to resume
        // Each function is called twice: first accepted, to check its bytes and the result 0, then
        // refused once, to check the result -2. The refusal is used up by that second call, so it
        // can't leak into the next case.
        const struct {
            const char* what;
            int16_t (*fn)(char);
            std::vector<uint8_t> record;
            uint8_t code;
        } cases[] = {
            {"pause", fnCdRomPause, header_record(0x85), 0},
            {"resume", fnCdRomResume, header_record(0x88), 0},
            {"device status", fnCdRomDeviceStatus, ioctl_record(5), 0x06},
            {"audio status", fnCdRomAudioStatus, ioctl_record(11), 0x0F},
            {"media changed", fnCdRomMediaChange, ioctl_record(2), 0x09},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(c.fn('D'), 0);
            EXPECT_EQ(log().sent.back().bytes, c.record);
            EXPECT_EQ(log().sent.back().code(), c.code);
            // Byte 2 of the expected record is the command, which with the control code gives the
            // key for exactly this request.
            log().refuse[DriveLog::key(c.record[2], c.code)] = 1;
            EXPECT_EQ(c.fn('D'), -2);
        }
        const size_t sent = log().sent.size();
        fnCdRomPause('E');  // a drive the driver does not serve: nothing reaches the drive
        EXPECT_EQ(log().sent.size(), sent);
        log().refuse[DriveLog::key(3, 0x01)] = 1;
        // A failed head position gives -1, where the functions in the table above give -2.
        EXPECT_EQ(fnCdRomHeadLocation('D'), -1);
        // Counted as a difference, because pause sends the same command 85h and has already added
        // to the total.
        const int stops = log().count_of(0x85);
        log().refuse[DriveLog::key(0x85)] = 1;
        EXPECT_EQ(fnCdRomStop('D'), -2);
        EXPECT_EQ(log().count_of(0x85), stops + 1);  // the failed first stop is not followed by a second
        EXPECT_EQ(fnCheckCdRomMscdex('D'), 0);
        EXPECT_EQ(fnCheckCdRomMscdex('C'), -2);
    });
}

// The calls that return a value must give -2; those that return nothing are judged by the empty
// log at the end.
TEST_F(Sound, NothingIsSentBeforeInitialisationSucceeds) {
    // No disc sheet: no drive, MSCDEX not installed.
    run_sound([] {
        char letter = 0;
        EXPECT_EQ(fnGetCdRomDriver(&letter), -2);
        EXPECT_EQ(fnCdRomInitialize(), -2);
        EXPECT_EQ(CdRomActive, 0);
        EXPECT_EQ(fnCdRomPlayCdMusic(0), -2);
        EXPECT_EQ(fnCdRomPlayCdMusic(kCdWholeDisc), -2);
        EXPECT_EQ(fnCdRomPlayCdTrack(0, 100), -2);
        EXPECT_EQ(fnCdRomCheckPlayEnd(), -2);
        EXPECT_EQ(fnCdRomRepeatPlayMusic(), -2);
        fnCdRomLoopPlayMusic();
        fnCdRomStopPlayMusic();
        bgm(0);
        bgm_end();
        fnLoopMusic();
        EXPECT_TRUE(log().sent.empty());
    });
}

TEST_F(Sound, InitialisationFailures) {
    struct Case {
        const char* what;
        // Called with the log after run_sound has reset it, just before initialisation.
        std::function<void(DriveLog&)> arrange;
        int16_t want;
        // Refused requests count too. Four refusals and one success make 5; five refusals also
        // make 5, which shows that the service gives up after the fifth try.
        int media_requests;
        bool data_only;
    };
    const Case cases[] = {
        {"media changed fails four times", [](DriveLog& d) { d.refuse[DriveLog::key(3, 9)] = 4; }, 0, 5, false},
        {"media changed fails five times", [](DriveLog& d) { d.refuse[DriveLog::key(3, 9)] = 5; }, -2, 5, false},
        {"invalid disk change once: asked again",
         [](DriveLog& d) {
             d.refuse[DriveLog::key(3, 0x0A)] = 1;
             // Replaces the default "not ready" status. This status makes the service ask once
             // more, so one refusal still ends in success, while two in a row, as in the next
             // case, end in -2.
             d.refuse_with[DriveLog::key(3, 0x0A)] = pc::Cdrom::kError | 0x0F;
         },
         0, 1, false},
        {"invalid disk change twice",
         [](DriveLog& d) {
             d.refuse[DriveLog::key(3, 0x0A)] = 2;
             d.refuse_with[DriveLog::key(3, 0x0A)] = pc::Cdrom::kError | 0x0F;
         },
         -2, 1, false},
        {"a track start fails", [](DriveLog& d) { d.refuse[DriveLog::key(3, 0x0B)] = 1; }, -2, 1, false},
        {"data-only disc", [](DriveLog&) {}, -2, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh disc and machine for each case, so that no state of the drive carries over.
        insert({700, 800}, c.data_only);
        run_sound([&] {
            c.arrange(log());
            EXPECT_EQ(fnCdRomInitialize(), c.want);
            EXPECT_EQ(CdRomActive, c.want == 0 ? 1 : 0);
            EXPECT_EQ(log().count_of(3, 0x09), c.media_requests);
        });
    }
}

TEST_F(Sound, AudioCheckTellsADataDiscFromAnAudioDisc) {
    insert({}, true);
    run_sound([] {
        // A data disc gives -1, which differs from the -2 that a refused request gives below. With
        // a single track, the disk information is followed by a question about that track.
        EXPECT_EQ(fnCheckAudioCdRom('D'), -1);
        EXPECT_EQ(log().sent.back().block[1], 1);  // track 1 asked for
    });
    insert({4000});
    run_sound([] { EXPECT_EQ(fnCheckAudioCdRom('D'), 0); });
    insert({4000, 100});
    run_sound([] {
        EXPECT_EQ(fnCheckAudioCdRom('D'), 0);
        EXPECT_EQ(log().sent.size(), 1u);  // two tracks: no track question
        log().refuse[DriveLog::key(3, 0x0A)] = 1;
        EXPECT_EQ(fnCheckAudioCdRom('D'), -2);
    });
}

TEST_F(Sound, TwelveTracksWholeDiscAndRanges) {
    std::vector<int> lengths;
    // Lengths 300, 310 and so on up to 410, which add up to 12 * 300 + 10 * 66 = 4260 frames.
    // Since no two are equal, a table shifted by one entry would show.
    for (int i = 0; i < 12; ++i) lengths.push_back(300 + 10 * i);
    insert(lengths);
    run_sound([] {
        ASSERT_EQ(fnCdRomInitialize(), 0);
        EXPECT_EQ(stCDROM.TotalCdMusic, 12);
        int32_t at = 0;
        for (int k = 0; k < 12; ++k) {
            EXPECT_EQ(stCDROM.StartFrame[k], at) << k;
            EXPECT_EQ(stCDROM.FrameCount[k], 300 + 10 * k) << k;
            at += 300 + 10 * k;
        }
        const int32_t leadout = TotalCdRomFrameCount;
        EXPECT_EQ(leadout, at);

        ASSERT_EQ(fnCdRomPlayCdMusic(11), 0);
        // The last track starts at 4260 - 410 = 3850 and ends at the lead-out.
        EXPECT_EQ(log().sent.back().bytes, play_record(leadout - 410, 410));
        EXPECT_EQ(NowPlayMusicIndex, 11);
        EXPECT_EQ(fnCdRomPlayCdMusic(12), -2);
        EXPECT_EQ(fnCdRomPlayCdMusic(-1), -2);
        // The refused numbers 12 and -1 leave the index of the current play as it was.
        EXPECT_EQ(NowPlayMusicIndex, 11);

        const size_t before = log().sent.size();
        ASSERT_EQ(fnCdRomPlayCdMusic(kCdWholeDisc), 0);
        // A play in progress is stopped (twice) before the next.
        ASSERT_EQ(log().sent.size(), before + 3);
        EXPECT_EQ(log().sent[before].bytes, header_record(0x85));
        EXPECT_EQ(log().sent.back().bytes, play_record(0, leadout));
        EXPECT_EQ(NowEndFrame, leadout - 2);
        EXPECT_EQ(fnCdRomHeadLocation('D'), 0);

        // 4160 + 101 = 4261 is one frame past the lead-out at 4260. The play of 100 frames below
        // ends exactly on it and is accepted.
        EXPECT_EQ(fnCdRomPlayCdTrack(leadout - 100, 101), -2);  // ends past the lead-out
        EXPECT_EQ(fnCdRomPlayCdTrack(-1, 10), -2);
        ASSERT_EQ(fnCdRomPlayCdTrack(leadout - 100, 100), 0);
        EXPECT_EQ(NowPlayMusicIndex, kCdFrameRange);
        // A frame range is repeated up to its end marker: 4160 + 100 - 2 = 4258, and 4258 - 4160 =
        // 98 frames. A numbered track is repeated at its full length, as the loop test below
        // shows.
        ASSERT_EQ(fnCdRomRepeatPlayMusic(), 0);
        EXPECT_EQ(log().sent.back().bytes, play_record(leadout - 100, 98));  // end marker - start
        bgm_end();
        EXPECT_FALSE(playing());
    });
}

TEST_F(Sound, ADiscLongerThanTheTableKeepsItsFirst32Tracks) {
    std::vector<int> lengths;
    for (int i = 0; i < 40; ++i) lengths.push_back(100 + i);
    insert(lengths);
    run_sound([] {
        ASSERT_EQ(fnCdRomInitialize(), 0);
        EXPECT_EQ(stCDROM.TotalCdMusic, 32);
        EXPECT_EQ(stCDROM.FrameCount[31], 131);
        // The total covers all 40 tracks, 4000 + 780 = 4780 frames, not just the 32 kept in the
        // table.
        EXPECT_EQ(TotalCdRomFrameCount, 40 * 100 + 39 * 40 / 2);
        EXPECT_EQ(log().count_of(3, 0x0B), 33);  // the 33rd start ends the 32nd track
        EXPECT_EQ(fnCdRomPlayCdMusic(32), -2);
    });
}

TEST_F(Sound, AFailedPlayIsRetriedOnceAfterTheDriveSettles) {
    struct Case {
        // How many play requests, and then how many media changed requests, the drive refuses. The
        // second play is sent only once a media changed request succeeds: with {1, 5} all five
        // tries fail, so just one play is counted.
        int play_failures, media_failures;
        int16_t want;
        int plays, media_requests;
    };
    const Case cases[] = {
        {1, 0, 0, 2, 1},
        {1, 4, 0, 2, 5},
        {1, 5, -2, 1, 5},
        {2, 0, -2, 2, 1},
    };
    for (const Case& c : cases) {
        // Names the case in one number: 15 means one refused play and five refused media requests.
        SCOPED_TRACE(c.play_failures * 10 + c.media_failures);
        insert({900, 900});
        run_sound([&] {
            ASSERT_EQ(fnCdRomInitialize(), 0);
            // An earlier play of music 0 gives the failing cases something to lose: it has
            // stopped, so CdRomRunning is 0, yet NowPlayMusicIndex still says 0.
            ASSERT_EQ(fnCdRomPlayCdMusic(0), 0);
            // Only the list of requests is emptied, so the counts below leave out those of
            // initialisation and of the first play.
            log().sent.clear();
            log().refuse[DriveLog::key(0x84)] = c.play_failures;
            log().refuse[DriveLog::key(3, 9)] = c.media_failures;
            EXPECT_EQ(fnCdRomPlayCdMusic(1), c.want);
            EXPECT_EQ(log().count_of(0x84), c.plays);
            EXPECT_EQ(log().count_of(3, 9), c.media_requests);
            EXPECT_EQ(CdRomRunning, c.want == 0 ? 1 : 0);
            EXPECT_EQ(NowPlayMusicIndex, c.want == 0 ? 1 : 0);
            EXPECT_EQ(playing(), c.want == 0);
        });
    }
}

TEST_F(Sound, EndIsSeen22FramesBeforeThePlayEnds) {
    insert({100, 1000});
    run_sound([] {
        ASSERT_EQ(fnCdRomInitialize(), 0);
        ASSERT_EQ(fnCdRomPlayCdMusic(1), 0);
        // With 1100 as the first frame after the play, frame 1077 must still give -1 and frame
        // 1078 must give 0. That is 20 frames before the end marker at 1098.
        const int32_t after = 100 + 1000;  // first frame after the play
        wait_for_head(after - 23);
        // Demands the exact frame. Waiting in steps of 1 ms can't skip one, as a CD frame lasts
        // about 13 ms.
        ASSERT_EQ(head(), after - 23);
        EXPECT_EQ(fnCdRomCheckPlayEnd(), -1);
        wait_for_head(after - 22);
        ASSERT_EQ(head(), after - 22);
        EXPECT_EQ(fnCdRomCheckPlayEnd(), 0);
        wait_for_head(after);
        EXPECT_FALSE(playing());
        EXPECT_EQ(fnCdRomCheckPlayEnd(), 0);
        log().refuse[DriveLog::key(3, 1)] = 1;
        // A refused position request gives -2, which callers can tell from -1 (still playing) and
        // 0 (at the end).
        EXPECT_EQ(fnCdRomCheckPlayEnd(), -2);
        fnCdRomStopPlayMusic();
        EXPECT_EQ(fnCdRomCheckPlayEnd(), -2);
    });
}

TEST_F(Sound, TheLoopRestartsTheMusicAtItsEndAndStopsWhenStopped) {
    insert({150, 75 * 4, 150});  // track 2: four seconds
    run_sound([] {
        ASSERT_EQ(fnCdRomInitialize(), 0);
        ASSERT_EQ(fnCdRomPlayCdMusic(1), 0);
        const int32_t start = 150;
        // Counts restarts only, so the first play is missing from it; that is why the drive sees 3
        // plays for 2 restarts.
        int plays = 0;
        // Ten seconds of polling: the play restarts each time it is 22 frames short of its end.
        const pc::Nanos until = pc::Machine::current().now() + 10 * pc::kSecond;
        int32_t last = start;
        while (pc::Machine::current().now() < until) {
            fnLoopMusic();
            // The head moves backwards only when the play has been started again.
            if (head() < last) ++plays;
            last = head();
            EXPECT_GE(last, start);
            // The play covers frames 150 to 449 and its end is seen at 428, so the head must never
            // be found at 429 or beyond.
            EXPECT_LT(last, start + 300 - 21);
            EXPECT_TRUE(playing());
            dos::delay(5);
        }
        // Each round lasts 278 frames, about 3.7 s at 75 frames per second. A third restart would
        // come at about 11.1 s, after the ten seconds are over.
        EXPECT_EQ(plays, 2);  // restarted at ~3.7 s and ~7.4 s
        EXPECT_EQ(log().count_of(0x84), 3);
        EXPECT_EQ(log().last(0x84), play_record(start, 300));

        // A failed position (a disc change) reads the table again and replays.
        log().refuse[DriveLog::key(3, 1)] = 1;
        const int disk_infos = log().count_of(3, 0x0A);
        fnLoopMusic();
        // Reading the table again costs two disk information requests, the audio check and the
        // lead-out, just as initialisation does.
        EXPECT_EQ(log().count_of(3, 0x0A), disk_infos + 2);
        EXPECT_EQ(log().count_of(0x84), 4);

        bgm_end();
        EXPECT_EQ(CdRomRunning, 0);
        EXPECT_FALSE(playing());
        const size_t sent = log().sent.size();
        // Longer than the four-second track, so a loop that was still active would have had to
        // send something.
        dos::delay(5000);
        fnLoopMusic();
        EXPECT_EQ(log().sent.size(), sent);
        EXPECT_FALSE(playing());
    });
}

TEST_F(Sound, AStopThatFailsKeepsTheMusicRunning) {
    insert({500});
    run_sound([] {
        ASSERT_EQ(fnCdRomInitialize(), 0);
        ASSERT_EQ(fnCdRomPlayCdMusic(0), 0);
        log().refuse[DriveLog::key(0x85)] = 1;
        fnCdRomStopPlayMusic();
        // The flag stays set after the refused stop, so it still agrees with the drive, and a
        // second call can stop the music.
        EXPECT_EQ(CdRomRunning, 1);
        EXPECT_TRUE(playing());
        fnCdRomStopPlayMusic();
        EXPECT_EQ(CdRomRunning, 0);
        EXPECT_FALSE(playing());
    });
}

TEST_F(Sound, OpeningMusicIsTrackIndex24) {
    insert(std::vector<int>(28, 200));
    run_sound([] {
        bgm(35);  // before initialisation: nothing
        EXPECT_TRUE(log().sent.empty());
        ASSERT_EQ(fnCdRomInitialize(), 0);
        bgm(35);
        // The music number goes through music_cdrom, where entry 35 is track index 24; with 200
        // frames per track the play starts at frame 4800.
        EXPECT_EQ(log().sent.back().bytes, play_record(24 * 200, 200));
        EXPECT_EQ(head(), 24 * 200);
        bgm(0);
        // Entry 0 of music_cdrom is 1, so music 0 plays the second track.
        EXPECT_EQ(NowPlayMusicIndex, 1);
        bgm(40);  // no such music: nothing changes
        EXPECT_EQ(NowPlayMusicIndex, 1);
    });
}

// ---- GAME.INI and effects -------------------------------------------------------

TEST_F(Sound, DeviceCodeFromGameIni) {
    struct Case {
        const char* what;
        // No value means that the file does not exist, which is a different case from a file of
        // zero bytes.
        std::optional<std::string> file;
        // `before` differs from `want` wherever the value must be written, and equals it where the
        // old value must survive, so the two outcomes can't be confused.
        int16_t before, want;
    };
    const Case cases[] = {
        {"no file", std::nullopt, 7, 0},
        {"empty file keeps the old value", std::string(), 7, 7},
        {"one byte keeps the old value", std::string("\x04", 1), 7, 7},
        {"word 3", std::string("\x03\x00\x20\x02\x05\x00\x01\x00", 8), 0, 3},
        {"word 4", std::string("\x04\x00", 2), 0, 4},
        {"no range check", std::string("\x05\x01", 2), 0, 0x0105},
        {"negative", std::string("\xff\xff", 2), 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file of the previous case would otherwise still be there for a case without one.
        std::filesystem::remove(data / "GAME.INI");
        if (c.file) put("GAME.INI", *c.file);
        run_sound([&] {
            MusicType = c.before;
            fnReadGameAudioConfig();
            // The first two bytes are taken as a signed word, low byte first: 05 01 becomes 0x0105
            // and FF FF becomes -1.
            EXPECT_EQ(MusicType, c.want);
        });
    }
}

// The command reaches the interpreter as it stands: the interpreter that
// runs it starts "command" with the rest of the line as its arguments.
TEST_F(Sound, EffectsRunTheBatchFileOnlyWithASoundBlaster) {
    Probe inner(pc::kInterpreterName, "command", pc::command_main);
    for (int16_t type = 0; type <= 6; ++type) {
        SCOPED_TRACE(type);
        run_sound([&] {
            MusicType = type;
            snd(0);
            snd(3);
            snd(4);  // no file for effect 4
            snd(-1);
        });
        if (type == 3 || type == 5)
            EXPECT_EQ(commands(), (std::vector<std::string>{"command nul /c SND_DRV.BAT SND1.WAV /msg",
                                                            "command nul /c SND_DRV.BAT SND4.WAV /msg"}));
        else EXPECT_TRUE(commands().empty());
    }
}

TEST_F(Sound, TheDemoBatchFileHandsTheEffectToTheBuiltInPlayer) {
    std::string error;
    ASSERT_TRUE(gamekit::write_sound_driver(data.string(), &error)) << error;
    // Only the player at the end of the chain is replaced; the interpreter stays real, so the
    // batch file just written is actually carried out.
    Probe player(pc::kSoundPlayerName, "play", pc::sound_player_main);
    run_sound([] {
        MusicType = 5;
        snd(2);
    });
    EXPECT_EQ(commands(), std::vector<std::string>{"play SND3.WAV"});
    // The swap file stays on disk after the child ends, which shows that memory was swapped out
    // around the command.
    EXPECT_TRUE(host_has("TC0000.SWP"));
}

TEST_F(Sound, TablesOfMusicAndEffects) {
    EXPECT_EQ(music_cdrom[0], 1);
    EXPECT_EQ(music_cdrom[35], 24);
    EXPECT_EQ(music_cdrom[39], 14);
    int elevens = 0;
    // Each comparison adds 0 or 1, so the sum is the number of entries equal to 11.
    for (int16_t v : music_cdrom) elevens += v == 11;
    EXPECT_EQ(elevens, 13);
    EXPECT_STREQ(SND_list[1], "SND2.WAV");
    // The empty entry goes with snd(4) starting no command in the effects test.
    EXPECT_EQ(SND_list[4], nullptr);
}

}  // namespace
