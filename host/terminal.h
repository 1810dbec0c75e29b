// Program console output on the host terminal: bytes in code page 932 become
// UTF-8 as they stream in; a Shift_JIS lead byte that ends one write waits
// for its second byte in the next.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

class CodePageStream {
public:
    // UTF-8 for the bytes that are complete characters; holds back a lead byte.
    std::string feed(const uint8_t* bytes, size_t n);
    // What is held back, converted on its own (the stream has ended).
    std::string flush();

private:
    std::string pending_;
};

class Terminal {
public:
    Terminal(std::FILE* out = stdout, std::FILE* err = stderr) : out_(out), err_(err) {}
    ~Terminal() { flush(); }
    // Handle 1 goes to the out stream, 2 to the error stream.
    void write(int handle, const uint8_t* bytes, size_t n);
    void flush();

private:
    std::FILE* out_;
    std::FILE* err_;
    CodePageStream streams_[2];
};

}  // namespace host
