// SPDX-License-Identifier: GPL-2.0-or-later
// BGM and CDROMFN: music and sound effects by number. Music is CD audio
// through MSCDEX; effects go to the batch file SND_DRV.BAT, run as a child
// program when the device has a Sound Blaster.
#pragma once
#include <cstdint>

#include "opening/common.h"

namespace opening {

// ---- BGM -------------------------------------------------------------------------
// Device code from GAME.INI: 0 none, 1 PC speaker, 2 AdLib, 3 Sound Blaster,
// 4 Roland GS, 5 Sound Blaster with Roland GS.
extern int16_t MusicType;
constexpr int kMusicCount = 40;
extern const int16_t music_cdrom[kMusicCount];  // music number -> CD track index
constexpr int kSndCount = 5;
extern const char* const SND_list[kSndCount];  // effect number -> sound file

void fnReadGameAudioConfig();
void bgm_init();
void bgm(int16_t n);
void bgm_end();
void snd(int8_t n);
void fnLoopMusic();

// ---- CDROMFN: MSCDEX device requests ---------------------------------------------
constexpr int kCdMaxTracks = 32;

struct CDROM_DATA_STRUCT {
    int16_t TotalCdMusic;              // tracks recorded (a longer disc keeps its first 32)
    int32_t StartFrame[kCdMaxTracks];  // HSG start of track k + 1
    int32_t FrameCount[kCdMaxTracks];  // its length in frames
};
extern CDROM_DATA_STRUCT stCDROM;

extern int16_t CdRomActive;           // 1 once fnCdRomInitialize has succeeded
extern int16_t CdRomRunning;          // 1 while a play started here is taken to run
extern char NowCdRomDriver;           // drive letter of the first CD-ROM drive
extern int32_t NowStartFrame;         // first frame of the current play, -1 none
extern int32_t NowEndFrame;           // first frame + count - 2, -1 none
extern int16_t NowPlayMusicIndex;     // track index, 9999 whole disc, 8888 frame range, -1 none
extern int32_t TotalCdRomFrameCount;  // first track's start to the lead-out
constexpr int16_t kCdWholeDisc = 9999;
constexpr int16_t kCdFrameRange = 8888;

#pragma pack(push, 1)
// Header of every device request.
struct CDROM_CTRL_CODE {
    uint8_t Length;
    uint8_t SubUnit;
    uint8_t Command;
    uint16_t Status;  // bit 15 error, low byte error code
    uint8_t Reserved[8];
};
struct CDROM_READ_STRUCT {  // input control (IOCTL input), command 3
    CDROM_CTRL_CODE CtrlCode;
    uint8_t MediaDes;
    uint32_t TransferAddress;  // far address: offset, then segment
    uint16_t TransferByteNumber;
    uint16_t StartSectorNumber;
    uint32_t RequestVol;
};
struct CDROM_PLAY_STRUCT {  // play audio, command 84h
    CDROM_CTRL_CODE CtrlCode;
    uint8_t AddressMode;
    uint32_t StartFrameNumber;
    uint32_t NumberFrame;
};
struct CDROM_PAUSE_STRUCT {  // stop audio, command 85h
    CDROM_CTRL_CODE CtrlCode;
};
struct CDROM_RESUME_STRUCT {  // resume audio, command 88h
    CDROM_CTRL_CODE CtrlCode;
};
#pragma pack(pop)
static_assert(sizeof(CDROM_CTRL_CODE) == 13 && sizeof(CDROM_READ_STRUCT) == 26 && sizeof(CDROM_PLAY_STRUCT) == 22);

// Request and transfer buffers, 128 bytes each, in the program's data area.
constexpr uint16_t kCdBufSize = 128;
extern FarPtr CdRomParaBuf;
extern FarPtr CdRomUseBuf;

// Driver level: 0 success, -2 failure, other values as noted.
int16_t fnGetCdRomDriver(char* letter);
int16_t fnCheckCdRomMscdex(char letter);
uint16_t fnGetCdRomMscdexVersion();
int16_t fnCheckAudioCdRom(char letter);  // -1: the only track is a data track
int16_t fnGetCdRomStartFrame(char letter, uint8_t track, int32_t* frame);
int16_t fnGetCdRomEndFrame(char letter, int16_t* tracks, int32_t* leadout);
int16_t fnCdRomPlay(char letter, int32_t start, int32_t count);
int16_t fnCdRomPause(char letter);
int16_t fnCdRomResume(char letter);
int16_t fnCdRomStop(char letter);
int16_t fnCdRomDeviceStatus(char letter);
int16_t fnCdRomAudioStatus(char letter);
int32_t fnCdRomHeadLocation(char letter);  // -1 when the request failed
int16_t fnCdRomMediaChange(char letter);

// Music level, on NowCdRomDriver.
int16_t fnCdRomInitialize();
int16_t fnCdRomPlayCdMusic(int16_t idx);
int16_t fnCdRomPlayCdTrack(int32_t start, int32_t count);
int16_t fnCdRomCheckPlayEnd();  // 0 ended, -1 playing, -2 nothing playing or no position
int16_t fnCdRomRepeatPlayMusic();
void fnCdRomLoopPlayMusic();
void fnCdRomStopPlayMusic();

// Back to the state at program start: nothing initialised, the request
// buffers taken afresh from the running program's data area.
void cdrom_reset();

// Each source file's globals put back to their load-time values (see
// program_load in opening/core).
void reset_bgm();
void reset_cdromfn();

}  // namespace opening
