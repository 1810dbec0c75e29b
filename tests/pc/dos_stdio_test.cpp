// SPDX-License-Identifier: GPL-2.0-or-later
// stdio over DOS handles: text and binary modes byte for byte, update in
// place, appending, positions, console output, streams at program end.
#include "support/dos_fixture.h"

namespace {

using namespace testsupport;
using DosStdio = DosTest;

TEST_F(DosStdio, TextModeWritesCrLfAndBinaryWritesAsIs) {
    run([] {
        dos::FILE* t = dos::fopen("PLAY.BAT", "w+t");
        ASSERT_NE(t, nullptr);
        // Each LF sent to a text stream goes out as CR LF.
        for (const char* line : {"@ECHO OFF", "LOGO.EXE", "@ECHO ON"}) dos::fprintf(t, "%s\n", line);
        EXPECT_EQ(dos::fclose(t), 0);
        dos::FILE* b = dos::fopen("BIN.DAT", "wb");
        dos::fputs("a\nb\r\n", b);
        dos::fputc('\n', b);
        dos::fclose(b);
        dos::FILE* d = dos::fopen("DEFAULT.TXT", "w");  // text unless told otherwise
        dos::fputs("x\n", d);
        dos::fclose(d);
    });
    EXPECT_EQ(get("PLAY.BAT"), "@ECHO OFF\r\nLOGO.EXE\r\n@ECHO ON\r\n");
    EXPECT_EQ(get("BIN.DAT"), "a\nb\r\n\n");
    EXPECT_EQ(get("DEFAULT.TXT"), "x\r\n");
}

TEST_F(DosStdio, TextModeReadsCrLfAsLfAndStopsAtCtrlZ) {
    // Read as text this gives 4 + 10 = 14 characters: the CR inside the second line has no LF
    // after it and stays, and Ctrl-Z ends the file before "hidden". Binary mode returns all the
    // bytes, Ctrl-Z and the rest included.
    std::string bytes = "one\r\ntwo\rthree\r\n\x1Ahidden";
    // Long enough that a CR LF pair straddles the stream's buffer.
    std::string big = std::string(511, 'x') + "\r\n" + "end";
    put("T.TXT", bytes);
    // The CR is at offset 511 and the LF at 512, on either side of a 512-byte boundary; the pair
    // must still be read as one LF.
    put("BIG.TXT", big);
    run([&] {
        char buf[64] = {};
        dos::FILE* f = dos::fopen("t.txt", "rt");
        EXPECT_EQ(dos::fread(buf, 1, sizeof buf, f), 14u);
        EXPECT_EQ(std::string(buf, 14), "one\ntwo\rthree\n");
        EXPECT_TRUE(dos::feof(f));
        EXPECT_EQ(dos::fgetc(f), -1);
        dos::fclose(f);
        f = dos::fopen("t.txt", "rb");
        EXPECT_EQ(dos::fread(buf, 1, sizeof buf, f), bytes.size());
        EXPECT_EQ(std::string(buf, bytes.size()), bytes);
        dos::fclose(f);
        f = dos::fopen("big.txt", "r");
        std::string got;
        for (int c; (c = dos::fgetc(f)) != -1;) got += char(c);
        EXPECT_EQ(got, std::string(511, 'x') + "\nend");
        dos::fclose(f);
    });
}

TEST_F(DosStdio, UpdateInPlaceKeepsTheRestOfTheFile) {
    // The length is given because the contents hold zero bytes; without it the string would end at
    // the first one.
    put("GAME.INI", std::string("\x01\x00\x20\x02\x07\x00\x01\x00tail", 12));
    run([] {
        dos::FILE* f = dos::fopen("GAME.INI", "r+b");
        ASSERT_NE(f, nullptr);
        uint16_t word;
        EXPECT_EQ(dos::fread(&word, 2, 1, f), 1u);
        EXPECT_EQ(word, 1);
        EXPECT_EQ(dos::fseek(f, 0, 0), 0);
        word = 3;
        EXPECT_EQ(dos::fwrite(&word, 2, 1, f), 1u);
        // From here the position matters at each step: the write ended at 2, the read takes the
        // 20h there, and the next write must replace the byte at offset 3, whatever the stream has
        // buffered ahead.
        EXPECT_EQ(dos::ftell(f), 2);
        // Reading straight after writing: the stream switches by itself.
        EXPECT_EQ(dos::fgetc(f), 0x20);
        EXPECT_EQ(dos::ftell(f), 3);
        dos::fputc(0x03, f);
        EXPECT_EQ(dos::fclose(f), 0);
    });
    EXPECT_EQ(get("GAME.INI"), std::string("\x03\x00\x20\x03\x07\x00\x01\x00tail", 12));
}

TEST_F(DosStdio, AppendAlwaysWritesAtTheEnd) {
    put("LOG.TXT", "old\r\n");
    run([] {
        dos::FILE* f = dos::fopen("log.txt", "a+");
        dos::fseek(f, 0, 0);
        EXPECT_EQ(dos::fgetc(f), 'o');
        // The read left the position at 1, yet this goes after "old". The mode names neither text
        // nor binary, so the LF becomes CR LF.
        dos::fputs("new\n", f);
        dos::fclose(f);
        f = dos::fopen("FRESH.TXT", "ab");
        ASSERT_NE(f, nullptr);
        dos::fputs("f", f);
        dos::fclose(f);
    });
    EXPECT_EQ(get("LOG.TXT"), "old\r\nnew\r\n");
    EXPECT_EQ(get("FRESH.TXT"), "f");
}

TEST_F(DosStdio, ErrorsAndBadArguments) {
    put("R.TXT", "r");
    run([] {
        EXPECT_EQ(dos::fopen("MISSING.TXT", "r"), nullptr);
        // The next three modes are an unknown first letter, an unknown second letter and an empty
        // string. Each gives a null stream.
        EXPECT_EQ(dos::fopen("R.TXT", "x"), nullptr);
        EXPECT_EQ(dos::fopen("R.TXT", "rq"), nullptr);
        EXPECT_EQ(dos::fopen("R.TXT", ""), nullptr);
        EXPECT_EQ(dos::fopen("NODIR\\X.TXT", "w"), nullptr);
        dos::FILE* f = dos::fopen("R.TXT", "r");
        // A refused write sets the error flag but does not spoil the stream: the reads below still
        // get "r" and then the end of the file.
        EXPECT_EQ(dos::fputc('x', f), -1);
        EXPECT_TRUE(dos::ferror(f));
        EXPECT_EQ(dos::fgetc(f), 'r');
        EXPECT_EQ(dos::fgetc(f), -1);
        EXPECT_TRUE(dos::feof(f));
        // Seeking clears the end-of-file state that the last read set.
        EXPECT_EQ(dos::fseek(f, 0, 0), 0);
        EXPECT_FALSE(dos::feof(f));
        EXPECT_EQ(dos::fclose(f), 0);
        EXPECT_EQ(dos::fclose(f), -1);  // not open any more
        dos::FILE* w = dos::fopen("W.TXT", "w");
        EXPECT_EQ(dos::fgetc(w), -1);
        dos::fclose(w);
        // This points at a local variable, not at a stream. The calls must answer with their error
        // values, without taking its bytes for stream data.
        auto* junk = reinterpret_cast<dos::FILE*>(&f);
        EXPECT_EQ(dos::fputs("x", junk), -1);
        EXPECT_EQ(dos::fread(nullptr, 1, 1, junk), 0u);
        EXPECT_EQ(dos::remove("R.TXT"), 0);
        EXPECT_EQ(dos::remove("R.TXT"), -1);
        std::vector<dos::FILE*> open;
        while (dos::FILE* g = dos::fopen("W.TXT", "r")) open.push_back(g);
        // The table has 20 handles and the standard ones take 5, so the sixteenth fopen() returns
        // null and ends the loop.
        EXPECT_EQ(open.size(), 15u);  // the program's handles run out first
        for (dos::FILE* g : open) dos::fclose(g);
    });
}

TEST_F(DosStdio, FarTransfersBeyondOneSegment) {
    run([] {
        // More than the 65536 bytes one segment can address, so huge_add() must step the segment
        // along with the offset.
        const uint32_t n = 100000;
        dos::FarPtr src = dos::farmalloc(n), dst = dos::farmalloc(n);
        // The term i >> 9 matters: i * 7 alone repeats every 256 bytes, and an offset that wrapped
        // would go unnoticed. With it, bytes 65536 apart differ by 128.
        for (uint32_t i = 0; i < n; ++i) {
            dos::FarPtr p = dos::huge_add(src, i);
            dos::pokeb(p.seg, p.off, uint8_t(i * 7 + (i >> 9)));
        }
        dos::FILE* f = dos::fopen("BIG.BIN", "wb");
        EXPECT_EQ(dos::fwrite_far(src, 1, n, f), n);
        dos::fclose(f);
        f = dos::fopen("BIG.BIN", "rb");
        // Byte 0 of the pattern is 0. Taking it first makes the far read start at file offset 1,
        // so dst is moved on by one to keep both blocks in step, and only n - 1 bytes are left to
        // read.
        EXPECT_EQ(dos::fgetc(f), 0);
        EXPECT_EQ(dos::fread_far(dos::huge_add(dst, 1), 1, n, f), n - 1);
        dos::fclose(f);
        for (uint32_t i = 1; i < n; i += 997) {
            dos::FarPtr a = dos::huge_add(src, i), b = dos::huge_add(dst, i);
            ASSERT_EQ(dos::peekb(a.seg, a.off), dos::peekb(b.seg, b.off)) << i;
        }
        // The sampling above stops at offset 99701, so the last byte is compared on its own.
        dos::FarPtr last_a = dos::huge_add(src, n - 1), last_b = dos::huge_add(dst, n - 1);
        EXPECT_EQ(dos::peekb(last_a.seg, last_a.off), dos::peekb(last_b.seg, last_b.off));
    });
    EXPECT_EQ(fs::file_size(data / "BIG.BIN"), 100000u);
}

TEST_F(DosStdio, ConsoleOutputIsTextModeBytes) {
    run([] {
        dos::printf("please wait %d\n", 8);
        dos::fprintf(dos::std_err(), "\r\nOut of memory. [Free %04x]", 0x1a2b);
        dos::puts("done");
        dos::fputc('!', dos::std_out());
        dos::fwrite("\x82\xa0", 1, 2, dos::std_out());
    });
    // A CR already before the LF is kept, which gives CR CR LF ahead of "Out". puts() adds its own
    // line end, and the two high bytes pass unchanged.
    EXPECT_EQ(m->console().raw(), "please wait 8\r\n\r\r\nOut of memory. [Free 1a2b]done\r\n!\x82\xa0");
}

TEST_F(DosStdio, StreamsAreFlushedWhenTheProgramEnds) {
    // The stream is still open at exit(): its text must reach the file, and the handle still
    // counts as left open.
    pc::ProgramResult r = run([] {
        dos::FILE* f = dos::fopen("LEFT.TXT", "w");
        dos::fputs("unflushed\n", f);
        dos::exit(3);
    });
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.open_files, 1);
    EXPECT_EQ(get("LEFT.TXT"), "unflushed\r\n");
}

}  // namespace
