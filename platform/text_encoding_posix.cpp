// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/text_encoding.h"

#include <iconv.h>

namespace platform {

namespace {

const char* iconv_name(Encoding e) {
    switch (e) {
        case Encoding::kUtf8: return "UTF-8";
        case Encoding::kUtf32le: return "UTF-32LE";
        case Encoding::kCp932: return "CP932";
        case Encoding::kBig5: return "BIG5";
    }
    return "";
}

}  // namespace

struct TextConverter::State {
    iconv_t cd;
};

TextConverter::TextConverter(Encoding from, Encoding to)
    : state_(std::make_unique<State>(State{iconv_open(iconv_name(to), iconv_name(from))})) {}

TextConverter::~TextConverter() {
    if (ok()) iconv_close(state_->cd);
}

bool TextConverter::ok() const { return state_->cd != iconv_t(-1); }

bool TextConverter::convert(const std::string& in, std::string* out) {
    out->clear();
    if (!ok()) return false;
    iconv(state_->cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char buf[256];
    while (src_left) {
        char* dst = buf;
        size_t dst_left = sizeof buf;
        size_t r = iconv(state_->cd, &src, &src_left, &dst, &dst_left);
        out->append(buf, size_t(dst - buf));
        if (r == size_t(-1) && dst == buf) return false;  // a bad or cut sequence, not a full buffer
    }
    return true;
}

}  // namespace platform
