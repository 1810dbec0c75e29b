// SPDX-License-Identifier: GPL-2.0-or-later
// Messages for a player who has no terminal (a run started from the
// desktop): the text drawn in the window on the text screen's font, held
// until a key or a click. A folder dropped onto the screen is taken as the
// game folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

class Window;

struct ScreenAnswer {
    enum End {
        Dismissed,  // a key or a click
        Closed,     // the window was closed
        Dropped,    // a folder was dropped onto it: `folder`
        Demo        // D: the player asked for a demo folder
    } end = Dismissed;
    std::string folder;
};

// The lines of `text` (wrapped to the screen, a line's indent kept) over
// `footer`, in a 640 x 480 frame of colour codes (the window's frame).
void draw_message(const std::string& text, const std::string& footer, std::vector<uint8_t>* codes);

// Shows `text` and `footer` until the player answers. With `offers_folder`
// a dropped folder and D are answers; otherwise they are a dismissal.
ScreenAnswer show_message_screen(Window& w, const std::string& text, const std::string& footer, bool offers_folder);

// The screen for a run that found no game folder (`message` lists where it
// looked): the folder the player dropped onto it, or a demo folder made in
// $XDG_DATA_HOME/vor2/game at D; "" when they dismissed it or closed the window.
std::string ask_for_game_folder(Window& w, const std::string& program, const std::string& message);

// A message box with `text`, for a run that ended on a message with no
// window and no terminal to show it in (a start from Explorer on Windows).
void show_message_box(const std::string& program, const std::string& text);

// Runs the data kit beside this program (else the one on $PATH) as
// `vor2-kit demo DIR`; its output goes to the terminal. False when it failed.
bool make_demo_folder(const std::string& dir);

}  // namespace host
