// SPDX-License-Identifier: GPL-2.0-or-later
// DOS error codes as INT 21h returns them in AX with the carry flag set.
#pragma once
#include <cstdint>

namespace pc::doserr {

constexpr uint16_t kNone = 0x00;
constexpr uint16_t kInvalidFunction = 0x01;
constexpr uint16_t kFileNotFound = 0x02;
constexpr uint16_t kPathNotFound = 0x03;
constexpr uint16_t kTooManyOpenFiles = 0x04;
constexpr uint16_t kAccessDenied = 0x05;
constexpr uint16_t kInvalidHandle = 0x06;
constexpr uint16_t kArenaDestroyed = 0x07;
constexpr uint16_t kInsufficientMemory = 0x08;
constexpr uint16_t kInvalidBlock = 0x09;
constexpr uint16_t kInvalidAccess = 0x0C;
constexpr uint16_t kInvalidDrive = 0x0F;
constexpr uint16_t kNoMoreFiles = 0x12;
constexpr uint16_t kNotReady = 0x15;
// A critical error (INT 24h: write fault, read fault on a device with
// nothing behind it) that is failed: DOS 3.3+ returns this from the call.
constexpr uint16_t kFailOnInt24 = 0x53;

}  // namespace pc::doserr
