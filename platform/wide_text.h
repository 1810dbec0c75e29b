// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows side's boundary: UTF-8 text of the programs as the UTF-16 of
// the W functions and back, and the system's error as `errno`. Included only
// by the Windows implementation files.
#pragma once
#include <string>

namespace platform {

std::wstring wide(const std::string& utf8);
std::string narrow(const wchar_t* text, size_t n);
std::string narrow(const std::wstring& text);
// Sets `errno` from GetLastError()'s code.
void errno_from_last_error();
// The system's message for GetLastError()'s code, on one line.
std::string last_error_text();

}  // namespace platform
