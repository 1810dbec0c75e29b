// SPDX-License-Identifier: GPL-2.0-or-later
// The code-page API converts through UTF-16; UTF-32 is taken apart and put
// together here.
#include "platform/text_encoding.h"

#include <windows.h>

#include <cstdint>

namespace platform {

namespace {

UINT code_page(Encoding e) {
    switch (e) {
        case Encoding::kUtf8: return CP_UTF8;
        case Encoding::kCp932: return 932;
        case Encoding::kBig5: return 950;
        case Encoding::kUtf32le: return 0;
    }
    return 0;
}

bool utf32_to_utf16(const std::string& in, std::wstring* out) {
    if (in.size() % 4) return false;
    for (size_t i = 0; i < in.size(); i += 4) {
        uint32_t c = 0;
        for (size_t k = 0; k < 4; ++k) c |= uint32_t(uint8_t(in[i + k])) << (8 * k);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        if (c < 0x10000) {
            out->push_back(wchar_t(c));
        } else {
            c -= 0x10000;
            out->push_back(wchar_t(0xD800 + (c >> 10)));
            out->push_back(wchar_t(0xDC00 + (c & 0x3FF)));
        }
    }
    return true;
}

bool utf16_to_utf32(const std::wstring& in, std::string* out) {
    for (size_t i = 0; i < in.size(); ++i) {
        uint32_t c = uint16_t(in[i]);
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= in.size() || uint16_t(in[i + 1]) < 0xDC00 || uint16_t(in[i + 1]) > 0xDFFF) return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (uint16_t(in[++i]) - 0xDC00u);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        for (int k = 0; k < 4; ++k) out->push_back(char(uint8_t(c >> (8 * k))));
    }
    return true;
}

bool to_utf16(Encoding from, const std::string& in, std::wstring* out) {
    if (from == Encoding::kUtf32le) return utf32_to_utf16(in, out);
    if (in.empty()) return true;
    const UINT cp = code_page(from);
    int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, in.data(), int(in.size()), nullptr, 0);
    if (n <= 0) return false;
    out->resize(size_t(n));
    return MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, in.data(), int(in.size()), out->data(), n) == n;
}

bool from_utf16(Encoding to, const std::wstring& in, std::string* out) {
    if (to == Encoding::kUtf32le) return utf16_to_utf32(in, out);
    if (in.empty()) return true;
    const UINT cp = code_page(to);
    // UTF-8 takes no default character; a code page's default is a failure.
    const DWORD flags = cp == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL defaulted = FALSE;
    BOOL* used = cp == CP_UTF8 ? nullptr : &defaulted;
    int n = WideCharToMultiByte(cp, flags, in.data(), int(in.size()), nullptr, 0, nullptr, used);
    if (n <= 0 || defaulted) return false;
    out->resize(size_t(n));
    return WideCharToMultiByte(cp, flags, in.data(), int(in.size()), out->data(), n, nullptr, used) == n && !defaulted;
}

}  // namespace

struct TextConverter::State {
    Encoding from, to;
    bool ok;
};

TextConverter::TextConverter(Encoding from, Encoding to) : state_(std::make_unique<State>(State{from, to, true})) {
    // Whether the system has the code pages (it may lack the East Asian ones).
    for (Encoding e : {from, to}) {
        CPINFO info;
        if (e != Encoding::kUtf32le && !GetCPInfo(code_page(e), &info)) state_->ok = false;
    }
}

TextConverter::~TextConverter() = default;

bool TextConverter::ok() const { return state_->ok; }

bool TextConverter::convert(const std::string& in, std::string* out) {
    out->clear();
    std::wstring utf16;
    return ok() && to_utf16(state_->from, in, &utf16) && from_utf16(state_->to, utf16, out);
}

}  // namespace platform
