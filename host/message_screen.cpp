// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/message_screen.h"

#include <SDL.h>

#include <cstdio>
#include <vector>

#include "host/game_folder.h"
#include "host/terminal.h"
#include "host/window.h"
#include "pc/vga.h"
#include "platform/process.h"

namespace host {

namespace {

constexpr int kCols = 80, kRows = 30, kCellW = 8, kCellH = 16;
constexpr int kWidth = kCols * kCellW, kHeight = kRows * kCellH;
// Colour codes of the frame, and the colours they show (the text screen's blue, grey, yellow).
constexpr uint8_t kBack = 1, kText = 7, kBright = 14;
constexpr uint32_t kColours[16] = {0xFF000000, 0xFF0000AA, 0, 0, 0, 0, 0, 0xFFAAAAAA, 0, 0, 0, 0, 0, 0, 0xFFFFFF55, 0};

// `text` as screen lines of at most `width` characters: each line wrapped at
// spaces, its continuation indented as the line is.
std::vector<std::string> wrap(const std::string& text, size_t width) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(at, nl - at);
        at = nl + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // An all-space line, or an indent of more than half the width, counts as not indented,
        // which keeps room for text on a continued line. The pad is two deeper than the indent:
        // width 78 with indent 4 leaves 72 characters for a continued line.
        size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos || indent > width / 2) indent = 0;
        const std::string pad(indent + 2, ' ');
        bool first = true;
        do {
            std::string head = first ? "" : pad;
            size_t room = width - head.size();
            if (line.size() <= room) {
                out.push_back(head + line);
                break;
            }
            // A space at index room is a fit too, since the piece before it is exactly room long.
            // Without a space past the indent, a long word such as a path is cut at the edge; this
            // also keeps cut above 0, so the loop advances.
            size_t cut = line.rfind(' ', room);
            if (cut == std::string::npos || cut <= indent) cut = room;
            out.push_back(head + line.substr(0, cut));
            line = line.substr(line[cut] == ' ' ? cut + 1 : cut);
            first = false;
        } while (!line.empty());
        if (nl == text.size()) break;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

void put_text(std::vector<uint8_t>& codes, int col, int row, const std::string& s, uint8_t colour) {
    // Text past the right edge is dropped; rows are not checked, so the caller must keep row below
    // kRows.
    for (size_t i = 0; i < s.size() && col + int(i) < kCols; ++i) {
        const uint8_t* g = pc::Vga::glyph(static_cast<uint8_t>(s[i]));
        for (int y = 0; y < kCellH; ++y)
            for (int x = 0; x < kCellW; ++x)
                if (g[y] & (0x80 >> x))
                    codes[size_t((row * kCellH + y)) * kWidth + size_t((col + int(i)) * kCellW + x)] = colour;
    }
}

void show(Window& w, const std::vector<uint8_t>& codes) {
    w.display().set(kWidth, kHeight, codes.data(), kColours);
    w.present();
}

}  // namespace

void draw_message(const std::string& text, const std::string& footer, std::vector<uint8_t>* codes) {
    codes->assign(size_t(kWidth) * kHeight, kBack);
    std::vector<std::string> lines = wrap(text, kCols - 2), tail = wrap(footer, kCols - 2);
    const int room = kRows - 2 - int(tail.size()) - (tail.empty() ? 0 : 1);
    for (int i = 0; i < int(lines.size()) && i < room; ++i)
        put_text(*codes, 1, 1 + i, lines[size_t(i)], i == 0 ? kBright : kText);
    for (size_t i = 0; i < tail.size(); ++i)
        put_text(*codes, 1, kRows - 1 - int(tail.size()) + int(i), tail[i], kBright);
}

ScreenAnswer show_message_screen(Window& w, const std::string& text, const std::string& footer, bool offers_folder) {
    std::vector<uint8_t> codes;
    draw_message(text, footer, &codes);
    show(w, codes);
    w.show_pointer(true);
    // What was pressed before the screen came up is no answer to it.
    SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEBUTTONUP);
    ScreenAnswer answer;
    for (;;) {
        if (w.destroyed()) return {ScreenAnswer::Closed, ""};
        SDL_Event e;
        // Wakes at least every 100 ms, so that a destroyed window is noticed even when no event
        // comes.
        if (!SDL_WaitEventTimeout(&e, 100)) continue;
        switch (e.type) {
            case SDL_QUIT: return {ScreenAnswer::Closed, ""};
            case SDL_KEYDOWN:
                if (e.key.repeat) break;
                if (e.key.keysym.sym == SDLK_LALT || e.key.keysym.sym == SDLK_RALT) break;  // Alt of Alt+Enter
                if (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT)) {
                    w.toggle_fullscreen();
                    break;
                }
                if (offers_folder && e.key.keysym.sym == SDLK_d) return {ScreenAnswer::Demo, ""};
                return answer;
            case SDL_MOUSEBUTTONDOWN: return answer;
            case SDL_DROPFILE: {
                // SDL hands over ownership of the name, so it is copied before it is freed. A drop
                // that is no answer is discarded and the wait goes on.
                std::string path = e.drop.file ? e.drop.file : "";
                SDL_free(e.drop.file);
                if (offers_folder && !path.empty()) return {ScreenAnswer::Dropped, path};
                break;
            }
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) return {ScreenAnswer::Closed, ""};
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) w.resized(e.window.data1, e.window.data2);
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED)
                    w.repaint();
                break;
            default: break;
        }
    }
}

void show_message_box(const std::string& program, const std::string& text) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, program.c_str(), text.c_str(), nullptr);
}

bool make_demo_folder(const std::string& dir) {
    // The kit beside this program, else the one on the PATH.
    std::string kit = platform::own_folder() + "/" + platform::program_file("vor2-kit");
    if (!platform::is_program(kit)) kit = platform::program_file("vor2-kit");
    int status = platform::run_and_wait(kit, {"demo", dir});
    if (status == platform::kDidNotStart) {
        std::fprintf(stderr, "cannot start %s to make the demo folder\n", kit.c_str());
        return false;
    }
    return status == 0;
}

std::string ask_for_game_folder(Window& w, const std::string& program, const std::string& message) {
    const std::string mine = user_game_folder();
    std::string footer = "Drop the game folder onto this window to run on it";
    if (!mine.empty()) footer += ",\nor press D to make a demo folder in " + mine + " and run on that";
    footer += ".\nAny other key or a click ends.";
    std::string text = message;
    for (;;) {
        ScreenAnswer a = show_message_screen(w, text, footer, true);
        if (a.end == ScreenAnswer::Dropped) {
            // Not taken unless it holds the game's files; a file means its folder.
            std::string folder, why = dropped_folder(a.folder, &folder);
            if (!why.empty()) {
                std::fprintf(stderr, "%s: dropped onto the window: %s\n", program.c_str(), why.c_str());
                text = "Dropped onto the window: " + why + ".\n\n" + message;
                continue;
            }
            std::fprintf(stderr, "%s: the game folder dropped onto the window: %s\n", program.c_str(),
                         printable(folder, 1000).c_str());
            return folder;
        }
        if (a.end != ScreenAnswer::Demo || mine.empty()) return "";
        std::fprintf(stderr, "%s: making a demo folder in %s\n", program.c_str(), printable(mine, 1000).c_str());
        std::vector<uint8_t> codes;
        draw_message("Making a demo folder in " + mine + " ...", "", &codes);
        show(w, codes);
        if (make_demo_folder(mine) && holds_game_files(mine))
            return mine;  // NOLINT(performance-no-automatic-move): asked again on failure
        text = "The demo folder could not be made in " + mine + " (the terminal says why).\n\n" + message;
    }
}

}  // namespace host
