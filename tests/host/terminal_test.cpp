#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "host/terminal.h"

namespace {

std::string feed(host::CodePageStream& s, const char* bytes) {
    return s.feed(reinterpret_cast<const uint8_t*>(bytes), std::strlen(bytes));
}

TEST(CodePageStream, ALeadByteAtTheEndWaitsForTheNextWrite) {
    host::CodePageStream s;
    EXPECT_EQ(feed(s, "ab\x93"), "ab");
    EXPECT_EQ(feed(s, "\xfa\x96"), "\xe6\x97\xa5");  // 93FA, then 96 waits
    EXPECT_EQ(feed(s, "\x7b!"), "\xe6\x9c\xac!");
    // A trail byte in the lead range is not mistaken for a lead.
    EXPECT_EQ(feed(s, "\x81\x81"), "\xef\xbc\x9d");
    EXPECT_EQ(feed(s, "\x82"), "");
    EXPECT_EQ(feed(s, "\xa0"), "\xe3\x81\x82");  // 82A0
    // Half-width katakana are single bytes.
    EXPECT_EQ(feed(s, "\xb1"), "\xef\xbd\xb1");
    // The stream ends on a lead byte: it stands alone.
    EXPECT_EQ(feed(s, "\x88"), "");
    EXPECT_EQ(s.flush(), "\xef\xbf\xbd");
    EXPECT_EQ(s.flush(), "");
}

TEST(Terminal, HandlesGoToTheirOwnStreams) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    {
        host::Terminal t(out, err);
        t.write(1, reinterpret_cast<const uint8_t*>("out\x93"), 4);
        t.write(2, reinterpret_cast<const uint8_t*>("err\xfa"), 4);  // FA is a lead byte too
        t.write(1, reinterpret_cast<const uint8_t*>("\xfa"), 1);
    }
    auto read_all = [](std::FILE* f) {
        std::rewind(f);
        std::string s;
        for (int c; (c = std::fgetc(f)) != EOF;) s += char(c);
        std::fclose(f);
        return s;
    };
    EXPECT_EQ(read_all(out), "out\xe6\x97\xa5");
    EXPECT_EQ(read_all(err), "err\xef\xbf\xbd");
}

}  // namespace
