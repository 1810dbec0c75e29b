// SPDX-License-Identifier: GPL-2.0-or-later
// CDROMFN: CD audio through MSCDEX. Every disc operation is one device
// request in CdRomParaBuf, sent with INT 2Fh AX=1510h; input control data
// comes back in CdRomUseBuf. Positions are HSG frames (1/75 s).
#include <algorithm>
#include <cstring>

#include "opening/sound/sound.h"

namespace opening {

// Plays CD audio by whole disc, track or frame range through MSCDEX device requests.
// fnCdRomInitialize has to succeed first: it picks the drive, fills the track table in stCDROM and
// sets CdRomActive, without which the play calls return -2. The music level goes down through the
// driver level to send, and all requests share one request buffer and one transfer buffer, so a
// reply must be read before the next request is made. A successful play is recorded by
// now_playing. Looping works by polling: fnCdRomLoopPlayMusic has to be called again and again,
// and compares the head position with that record.
CDROM_DATA_STRUCT stCDROM;
int16_t CdRomActive = 0;
int16_t CdRomRunning = 0;
char NowCdRomDriver = 0;
int32_t NowStartFrame = -1;
int32_t NowEndFrame = -1;
int16_t NowPlayMusicIndex = -1;
int32_t TotalCdRomFrameCount = -1;
FarPtr CdRomParaBuf;
FarPtr CdRomUseBuf;

// The values above as the program is loaded.
void reset_cdromfn() {
    fresh(stCDROM, CdRomActive, CdRomRunning, NowCdRomDriver, CdRomParaBuf, CdRomUseBuf);
    // -1 marks "nothing recorded" here, since 0 is a valid frame and a valid track index.
    NowStartFrame = NowEndFrame = -1;
    NowPlayMusicIndex = -1;
    TotalCdRomFrameCount = -1;
}

namespace {

enum : uint8_t {
    kIoctlInput = 3,
    kPlayAudio = 0x84,
    kStopAudio = 0x85,
    kResumeAudio = 0x88
};
// Input control codes and the bytes each transfers.
enum : uint8_t {
    kHeadLocation = 0x01,
    kDeviceStatus = 0x06,
    kMediaChanged = 0x09,
    kDiskInfo = 0x0A,
    kTrackInfo = 0x0B,
    kAudioStatus = 0x0F
};
constexpr uint8_t kDataTrack = 0x41;
constexpr uint8_t kInvalidDiskChange = 0x0F;
constexpr int kMediaRetries = 5;

// Allocates only while a pointer is null, so every request can call this without using up more of
// the data area.
void take_buffers() {
    if (CdRomParaBuf.is_null()) CdRomParaBuf = dos::data_alloc(kCdBufSize);
    if (CdRomUseBuf.is_null()) CdRomUseBuf = dos::data_alloc(kCdBufSize);
}

// Length counts the whole request, header included: 26 for input control, 22 for a play. The
// zeroed Status keeps an old error bit out of the new request.
CDROM_CTRL_CODE header(uint8_t length, uint8_t command) {
    CDROM_CTRL_CODE h;
    std::memset(&h, 0, sizeof h);
    h.Length = length;
    h.Command = command;
    return h;
}

uint8_t use_byte(int i) { return dos::peekb(CdRomUseBuf.seg, uint16_t(CdRomUseBuf.off + i)); }
void set_use_byte(int i, uint8_t v) { dos::pokeb(CdRomUseBuf.seg, uint16_t(CdRomUseBuf.off + i), v); }
// Status follows three single bytes (Length, SubUnit, Command), hence offset 3. The driver writes
// it into the request itself.
uint16_t status_word() { return dos::peek(CdRomParaBuf.seg, uint16_t(CdRomParaBuf.off + 3)); }

// Hands the request in CdRomParaBuf to the driver of `letter`; -2 when the
// driver marked it as failed.
int16_t send(char letter, const void* request, size_t n) {
    take_buffers();
    // The driver is given a far address in ES:BX, so the request has to be copied into DOS memory
    // first.
    dos::far_write(CdRomParaBuf, request, n);
    dos::REGS r{};
    dos::SREGS s;
    dos::segread(&s);
    r.x.ax = 0x1510;
    // Drives count from A = 0, so 'D' is sent as 3.
    r.x.cx = uint16_t(letter - 'A');
    r.x.bx = CdRomParaBuf.off;
    s.es = CdRomParaBuf.seg;
    dos::int86x(0x2F, &r, &r, &s);
    return (status_word() & 0x8000) ? -2 : 0;
}

// Input control: control block `code` (its bytes beyond byte 0 already
// placed in CdRomUseBuf) transferring `bytes` bytes.
int16_t ioctl_input(char letter, uint8_t code, uint16_t bytes) {
    // Needed before byte 0 is written; the call inside send would come too late for that.
    take_buffers();
    set_use_byte(0, code);
    CDROM_READ_STRUCT q;
    std::memset(&q, 0, sizeof q);
    q.CtrlCode = header(sizeof q, kIoctlInput);
    q.TransferAddress = CdRomUseBuf.value();
    q.TransferByteNumber = bytes;
    return send(letter, &q, sizeof q);
}

int16_t header_only(char letter, uint8_t command) {
    CDROM_PAUSE_STRUCT q;
    q.CtrlCode = header(sizeof q, command);
    return send(letter, &q, sizeof q);
}

// Red Book minute:second:frame at CdRomUseBuf[at] (frame first) as HSG.
int32_t hsg_at(int at) {
    return use_byte(at) + 75 * int32_t(use_byte(at + 1)) + 4500 * int32_t(use_byte(at + 2)) - 150;
}

// Up to five media-changed requests; true at the first that succeeds.
bool media_settled() {
    // Only the success of the request counts here; the media-changed answer left in CdRomUseBuf is
    // not read.
    for (int i = 0; i < kMediaRetries; ++i)
        if (fnCdRomMediaChange(NowCdRomDriver) == 0) return true;
    return false;
}

// Stops what runs, plays, and after a failure lets the drive settle and tries once more.
int16_t start_play(int32_t start, int32_t count) {
    // The flag is cleared before the new play is tried, so if both tries fail nothing is taken to
    // be running.
    if (CdRomRunning == 1) {
        fnCdRomStop(NowCdRomDriver);
        CdRomRunning = 0;
    }
    if (fnCdRomPlay(NowCdRomDriver, start, count) == 0) return 0;
    if (!media_settled()) return -2;
    return fnCdRomPlay(NowCdRomDriver, start, count);
}

void now_playing(int32_t start, int32_t count, int16_t idx) {
    NowStartFrame = start;
    // Start 1000 with count 500 gives 1498; fnCdRomCheckPlayEnd then reports the end from frame
    // 1478 on.
    NowEndFrame = start + count - 2;
    NowPlayMusicIndex = idx;
    CdRomRunning = 1;
}

bool replayable() { return CdRomActive != 0 && NowStartFrame != -1 && NowEndFrame != -1 && NowPlayMusicIndex != -1; }

}  // namespace

void cdrom_reset() {
    std::memset(&stCDROM, 0, sizeof stCDROM);
    CdRomActive = CdRomRunning = 0;
    NowCdRomDriver = 0;
    NowStartFrame = NowEndFrame = TotalCdRomFrameCount = -1;
    NowPlayMusicIndex = -1;
    // The pointers must be null before take_buffers, or it would keep the old buffers.
    CdRomParaBuf = CdRomUseBuf = FarPtr();
    take_buffers();
}

// ---- driver level ----------------------------------------------------------------

int16_t fnGetCdRomDriver(char* letter) {
    dos::REGS r{};
    r.x.ax = 0x1500;
    // BX returns the number of CD-ROM drives. Cleared beforehand, it stays 0 when nothing answers
    // the interrupt, and the call fails with *letter untouched.
    r.x.bx = 0;
    dos::int86(0x2F, &r, &r);
    if (r.x.bx == 0) return -2;
    *letter = char('A' + r.h.cl);
    return 0;
}

int16_t fnCheckCdRomMscdex(char letter) {
    dos::REGS r{};
    r.x.ax = 0x150B;
    r.x.cx = uint16_t(letter - 'A');
    dos::int86(0x2F, &r, &r);
    return r.x.ax == 0 ? -2 : 0;
}

uint16_t fnGetCdRomMscdexVersion() {
    dos::REGS r{};
    r.x.ax = 0x150C;
    dos::int86(0x2F, &r, &r);
    return r.x.bx;
}

int16_t fnCheckAudioCdRom(char letter) {
    int16_t ret = ioctl_input(letter, kDiskInfo, 7);
    // The driver reports a changed disc as an error, so the same request is sent once more.
    if ((status_word() & 0xFF) == kInvalidDiskChange) ret = ioctl_input(letter, kDiskInfo, 7);
    // Byte 2 is the highest track number. From 2 up the disc is accepted without looking at track
    // types; only a disc with a single track has its control byte (byte 6) checked.
    if (use_byte(2) >= 2) return ret;
    if (ret == -2) return ret;
    set_use_byte(1, 1);
    ioctl_input(letter, kTrackInfo, 7);
    return use_byte(6) == kDataTrack ? -1 : 0;
}

int16_t fnGetCdRomStartFrame(char letter, uint8_t track, int32_t* frame) {
    // The track number goes in at byte 1; the start comes back as frame, second, minute in bytes 2
    // to 4. A start of 0:02:00 gives 0 + 75 * 2 + 0 - 150 = frame 0.
    set_use_byte(1, track);
    int16_t rc = ioctl_input(letter, kTrackInfo, 7);
    *frame = hsg_at(2);
    return rc;
}

int16_t fnGetCdRomEndFrame(char letter, int16_t* tracks, int32_t* leadout) {
    // The reply holds the first track, the last track and the lead-out position from byte 1 on.
    // Tracks 1 to 12 give a count of 12. Both outputs are written even on failure, so check the
    // result before using them.
    int16_t rc = ioctl_input(letter, kDiskInfo, 7);
    *tracks = int16_t(use_byte(2) - use_byte(1) + 1);
    *leadout = hsg_at(3);
    return rc;
}

int16_t fnCdRomPlay(char letter, int32_t start, int32_t count) {
    CDROM_PLAY_STRUCT q;
    q.CtrlCode = header(sizeof q, kPlayAudio);
    // Mode 0 is HSG addressing, matching the frame numbers kept in stCDROM.
    q.AddressMode = 0;
    q.StartFrameNumber = uint32_t(start);
    q.NumberFrame = uint32_t(count);
    return send(letter, &q, sizeof q);
}

int16_t fnCdRomPause(char letter) { return header_only(letter, kStopAudio); }

int16_t fnCdRomResume(char letter) { return header_only(letter, kResumeAudio); }

// Stop audio twice: the first pauses a play, the second ends it.
int16_t fnCdRomStop(char letter) {
    if (header_only(letter, kStopAudio) != 0) return -2;
    return header_only(letter, kStopAudio) != 0 ? -2 : 0;
}

int16_t fnCdRomDeviceStatus(char letter) { return ioctl_input(letter, kDeviceStatus, 5); }

int16_t fnCdRomAudioStatus(char letter) { return ioctl_input(letter, kAudioStatus, 11); }

int32_t fnCdRomHeadLocation(char letter) {
    set_use_byte(1, 0);  // HSG addressing
    if (ioctl_input(letter, kHeadLocation, 6) != 0) return -1;
    return int32_t(dos::peekl(CdRomUseBuf.seg, uint16_t(CdRomUseBuf.off + 2)));
}

int16_t fnCdRomMediaChange(char letter) { return ioctl_input(letter, kMediaChanged, 2); }

// ---- music level -----------------------------------------------------------------

int16_t fnCdRomInitialize() {
    char letter;
    if (fnGetCdRomDriver(&letter) != 0) return -2;
    // Set before media_settled, which asks the drive named here.
    NowCdRomDriver = letter;
    if (fnCheckCdRomMscdex(letter) != 0) return -2;
    if (!media_settled()) return -2;
    if (fnCheckAudioCdRom(letter) != 0) return -2;
    int16_t tracks;
    int32_t leadout;
    if (fnGetCdRomEndFrame(letter, &tracks, &leadout) != 0) return -2;
    if (tracks < 1) return -2;
    // A disc longer than the table keeps its first tracks; the last one
    // recorded ends where the next one starts.
    const int kept = std::min<int>(tracks, kCdMaxTracks);
    int32_t starts[kCdMaxTracks + 1];
    // With 12 tracks, 12 starts are read and the lead-out closes the last one. With 40, kept is 32
    // and wanted 33, so the start of track 33 closes track 32.
    const int wanted = std::min<int>(tracks, kCdMaxTracks + 1);
    for (int t = 1; t <= wanted; ++t)
        if (fnGetCdRomStartFrame(letter, uint8_t(t), &starts[t - 1]) != 0) return -2;
    if (wanted == kept) starts[kept] = leadout;
    // The table and CdRomActive change only after every request above has succeeded; a failed call
    // leaves the earlier ones in place.
    stCDROM.TotalCdMusic = int16_t(kept);
    for (int k = 0; k < kept; ++k) {
        stCDROM.StartFrame[k] = starts[k];
        stCDROM.FrameCount[k] = starts[k + 1] - starts[k];
    }
    // Measured to the lead-out, so a whole-disc play includes tracks beyond the table.
    TotalCdRomFrameCount = leadout - stCDROM.StartFrame[0];
    CdRomActive = 1;
    fnCdRomStop(NowCdRomDriver);
    CdRomRunning = 0;
    return 0;
}

int16_t fnCdRomPlayCdMusic(int16_t idx) {
    // idx counts from 0, so track 1 is index 0; the whole-disc code is exempt from the table
    // limit.
    if (CdRomActive == 0 || idx < 0 || (idx != kCdWholeDisc && idx >= stCDROM.TotalCdMusic)) return -2;
    int32_t start = idx == kCdWholeDisc ? stCDROM.StartFrame[0] : stCDROM.StartFrame[idx];
    int32_t count = idx == kCdWholeDisc ? TotalCdRomFrameCount : stCDROM.FrameCount[idx];
    if (start_play(start, count) != 0) return -2;
    now_playing(start, count, idx);
    return 0;
}

int16_t fnCdRomPlayCdTrack(int32_t start, int32_t count) {
    if (CdRomActive == 0) return -2;
    const int32_t first = stCDROM.StartFrame[0], end = first + TotalCdRomFrameCount;
    // A range may end exactly at the lead-out, but not one frame later.
    if (start < first || start > end || start + count > end) return -2;
    if (start_play(start, count) != 0) return -2;
    now_playing(start, count, kCdFrameRange);
    return 0;
}

int16_t fnCdRomCheckPlayEnd() {
    if (CdRomActive == 0 || CdRomRunning == 0) return -2;
    int32_t pos = fnCdRomHeadLocation(NowCdRomDriver);
    // The 20 frames of slack, about a quarter of a second, let a poll catch the end slightly
    // early.
    if (pos >= NowEndFrame - 20) return 0;
    return pos == -1 ? -2 : -1;
}

int16_t fnCdRomRepeatPlayMusic() {
    if (!replayable()) return -2;
    const int16_t idx = NowPlayMusicIndex;
    // The disc may have been read again since the play began, and the new table may be shorter
    // than the old index.
    if (idx != kCdWholeDisc && idx != kCdFrameRange && idx >= stCDROM.TotalCdMusic) return -2;
    if (idx == kCdFrameRange) return fnCdRomPlayCdTrack(NowStartFrame, NowEndFrame - NowStartFrame);
    return fnCdRomPlayCdMusic(idx);
}

void fnCdRomLoopPlayMusic() {
    // A stopped play keeps its index and frames, so the running flag is what keeps the loop from
    // starting it again.
    if (!replayable() || CdRomRunning == 0) return;
    int16_t rc = fnCdRomCheckPlayEnd();
    if (rc == -1) return;
    // Without a head position the disc is set up anew before replaying. If that fails,
    // CdRomRunning stays 1 and the next call tries again.
    if (rc == -2 && fnCdRomInitialize() != 0) return;
    fnCdRomRepeatPlayMusic();
}

void fnCdRomStopPlayMusic() {
    if (CdRomActive == 0) return;
    if (CdRomRunning == 1) {
        // After a failed stop the flag stays 1, so a later call sends the stop again.
        if (fnCdRomStop(NowCdRomDriver) == 0) CdRomRunning = 0;
    } else {
        CdRomRunning = 0;
    }
}

}  // namespace opening
