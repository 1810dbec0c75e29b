// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers of the host tests: running host::run in-process on an argument
// list, a scratch folder, GIF decoding.
#pragma once
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "pc/console.h"
#include "pc/dos.h"
#include "pc/vga.h"
#include "support/temp_folder.h"

namespace testsupport {

// A scratch folder of this test process for `name`, removed when the
// process ends.
inline std::string scratch(const std::string& name) {
    static std::map<std::string, std::unique_ptr<testsupport::TempFolder>> folders;
    auto& f = folders[name];
    if (!f) f = std::make_unique<testsupport::TempFolder>("host_" + name);
    return f->path;
}

inline int run_host(std::vector<std::string> args, const host::Program& program,
                    const std::function<void(pc::Machine&)>& after = {}) {
    // The current folder, as every run gave it before the game folder was
    // searched for; the tests of the search run the programs themselves.
    if (std::find(args.begin(), args.end(), "--data") == args.end()) args.insert(args.begin(), {"--data", "."});
    args.insert(args.begin(), "build/bin/testprog");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return host::run(int(args.size()), argv.data(), program, after);
}
inline int run_host(std::vector<std::string> args, pc::ProgramMain entry,
                    const std::function<void(pc::Machine&)>& after = {}) {
    host::Program program;
    program.name = "TESTPROG.EXE";
    program.entry = entry;
    return run_host(std::move(args), program, after);
}

using testsupport::exists;
using testsupport::read_text;

// Mode 12h through the video BIOS, and DAC entry `index` set (6-bit values).
inline void set_mode_12h() {
    dos::REGS r{};
    r.x.ax = 0x0012;
    dos::int86(0x10, &r, &r);
}
inline void set_dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    dos::outp(vga::kDacWriteIndex, index);
    dos::outp(vga::kDacData, r);
    dos::outp(vga::kDacData, g);
    dos::outp(vga::kDacData, b);
}

// A decoded GIF; closed on destruction.
struct Gif {
    GifFileType* g = nullptr;
    explicit Gif(const std::string& path) {
        int err = 0;
        g = DGifOpenFileName(path.c_str(), &err);
        if (g && DGifSlurp(g) == GIF_ERROR) {
            DGifCloseFile(g, &err);
            g = nullptr;
        }
    }
    ~Gif() {
        if (g) DGifCloseFile(g, nullptr);
    }
    int frames() const { return g ? g->ImageCount : -1; }
    int delay(int i) const {
        GraphicsControlBlock gcb{};
        DGifSavedExtensionToGCB(g, i, &gcb);
        return gcb.DelayTime;
    }
    // The screen after frames 0..i drawn in turn (each keeps what is under it).
    std::vector<uint8_t> screen_after(int i) const {
        std::vector<uint8_t> rgb(size_t(g->SWidth) * g->SHeight * 3, 0);
        for (int k = 0; k <= i; ++k) {
            const SavedImage& im = g->SavedImages[k];
            const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : g->SColorMap;
            for (int y = 0; y < im.ImageDesc.Height; ++y)
                for (int x = 0; x < im.ImageDesc.Width; ++x) {
                    GifColorType c = map->Colors[im.RasterBits[y * im.ImageDesc.Width + x]];
                    uint8_t* p = &rgb[((im.ImageDesc.Top + y) * g->SWidth + im.ImageDesc.Left + x) * 3];
                    p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue;
                }
        }
        return rgb;
    }
};

}  // namespace testsupport
