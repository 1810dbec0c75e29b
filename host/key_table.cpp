// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/key_table.h"

#include <SDL_scancode.h>

namespace host {

namespace {

// Translates a scancode, the position of a key on the host keyboard, into the name the machine's
// keyboard uses or into an action the front end handles itself. The first lookup searches a
// constant table row by row; the second is a small switch. They share no scancode, so a key
// belongs to the program or to the front end and not to both. Neither lookup keeps state, so they
// can be called in whatever order suits the caller.
struct KeyMap {
    SDL_Scancode code;
    const char* name;
};

// clang-format off
const KeyMap kKeys[] = {
    {SDL_SCANCODE_A, "A"}, {SDL_SCANCODE_B, "B"}, {SDL_SCANCODE_C, "C"}, {SDL_SCANCODE_D, "D"},
    {SDL_SCANCODE_E, "E"}, {SDL_SCANCODE_F, "F"}, {SDL_SCANCODE_G, "G"}, {SDL_SCANCODE_H, "H"},
    {SDL_SCANCODE_I, "I"}, {SDL_SCANCODE_J, "J"}, {SDL_SCANCODE_K, "K"}, {SDL_SCANCODE_L, "L"},
    {SDL_SCANCODE_M, "M"}, {SDL_SCANCODE_N, "N"}, {SDL_SCANCODE_O, "O"}, {SDL_SCANCODE_P, "P"},
    {SDL_SCANCODE_Q, "Q"}, {SDL_SCANCODE_R, "R"}, {SDL_SCANCODE_S, "S"}, {SDL_SCANCODE_T, "T"},
    {SDL_SCANCODE_U, "U"}, {SDL_SCANCODE_V, "V"}, {SDL_SCANCODE_W, "W"}, {SDL_SCANCODE_X, "X"},
    {SDL_SCANCODE_Y, "Y"}, {SDL_SCANCODE_Z, "Z"},
    {SDL_SCANCODE_1, "1"}, {SDL_SCANCODE_2, "2"}, {SDL_SCANCODE_3, "3"}, {SDL_SCANCODE_4, "4"},
    {SDL_SCANCODE_5, "5"}, {SDL_SCANCODE_6, "6"}, {SDL_SCANCODE_7, "7"}, {SDL_SCANCODE_8, "8"},
    {SDL_SCANCODE_9, "9"}, {SDL_SCANCODE_0, "0"},
    {SDL_SCANCODE_RETURN, "Enter"}, {SDL_SCANCODE_ESCAPE, "Escape"},
    {SDL_SCANCODE_BACKSPACE, "Backspace"}, {SDL_SCANCODE_TAB, "Tab"}, {SDL_SCANCODE_SPACE, "Space"},
    {SDL_SCANCODE_MINUS, "Minus"}, {SDL_SCANCODE_EQUALS, "Equals"},
    {SDL_SCANCODE_LEFTBRACKET, "LeftBracket"}, {SDL_SCANCODE_RIGHTBRACKET, "RightBracket"},
    {SDL_SCANCODE_BACKSLASH, "Backslash"}, {SDL_SCANCODE_NONUSHASH, "Backslash"},
    {SDL_SCANCODE_SEMICOLON, "Semicolon"}, {SDL_SCANCODE_APOSTROPHE, "Apostrophe"},
    {SDL_SCANCODE_GRAVE, "Grave"}, {SDL_SCANCODE_COMMA, "Comma"}, {SDL_SCANCODE_PERIOD, "Period"},
    {SDL_SCANCODE_SLASH, "Slash"}, {SDL_SCANCODE_NONUSBACKSLASH, "Key102"},
    {SDL_SCANCODE_CAPSLOCK, "CapsLock"}, {SDL_SCANCODE_SCROLLLOCK, "ScrollLock"},
    {SDL_SCANCODE_NUMLOCKCLEAR, "NumLock"},
    {SDL_SCANCODE_F1, "F1"}, {SDL_SCANCODE_F2, "F2"}, {SDL_SCANCODE_F3, "F3"}, {SDL_SCANCODE_F4, "F4"},
    {SDL_SCANCODE_F5, "F5"}, {SDL_SCANCODE_F6, "F6"}, {SDL_SCANCODE_F7, "F7"}, {SDL_SCANCODE_F8, "F8"},
    {SDL_SCANCODE_F9, "F9"}, {SDL_SCANCODE_F10, "F10"}, {SDL_SCANCODE_F11, "F11"},
    {SDL_SCANCODE_F12, "F12"},
    {SDL_SCANCODE_INSERT, "Insert"}, {SDL_SCANCODE_HOME, "Home"}, {SDL_SCANCODE_PAGEUP, "PageUp"},
    {SDL_SCANCODE_DELETE, "Delete"}, {SDL_SCANCODE_END, "End"}, {SDL_SCANCODE_PAGEDOWN, "PageDown"},
    {SDL_SCANCODE_RIGHT, "Right"}, {SDL_SCANCODE_LEFT, "Left"}, {SDL_SCANCODE_DOWN, "Down"},
    {SDL_SCANCODE_UP, "Up"},
    {SDL_SCANCODE_LCTRL, "LeftCtrl"}, {SDL_SCANCODE_LSHIFT, "LeftShift"}, {SDL_SCANCODE_LALT, "LeftAlt"},
    {SDL_SCANCODE_LGUI, "LeftWindows"}, {SDL_SCANCODE_RCTRL, "RightCtrl"},
    {SDL_SCANCODE_RSHIFT, "RightShift"}, {SDL_SCANCODE_RALT, "RightAlt"},
    {SDL_SCANCODE_RGUI, "RightWindows"}, {SDL_SCANCODE_APPLICATION, "Menu"},
    // The keypad sends its own codes; the BIOS makes digits or cursor moves of them by Num Lock.
    {SDL_SCANCODE_KP_0, "Keypad0"}, {SDL_SCANCODE_KP_1, "Keypad1"}, {SDL_SCANCODE_KP_2, "Keypad2"},
    {SDL_SCANCODE_KP_3, "Keypad3"}, {SDL_SCANCODE_KP_4, "Keypad4"}, {SDL_SCANCODE_KP_5, "Keypad5"},
    {SDL_SCANCODE_KP_6, "Keypad6"}, {SDL_SCANCODE_KP_7, "Keypad7"}, {SDL_SCANCODE_KP_8, "Keypad8"},
    {SDL_SCANCODE_KP_9, "Keypad9"}, {SDL_SCANCODE_KP_PERIOD, "KeypadPeriod"},
    {SDL_SCANCODE_KP_ENTER, "KeypadEnter"}, {SDL_SCANCODE_KP_PLUS, "KeypadPlus"},
    {SDL_SCANCODE_KP_MINUS, "KeypadMinus"}, {SDL_SCANCODE_KP_MULTIPLY, "KeypadMultiply"},
    {SDL_SCANCODE_KP_DIVIDE, "KeypadDivide"},
};
// clang-format on

}  // namespace

// A linear search that returns the first row with this code. Two codes may share a name:
// SDL_SCANCODE_NONUSHASH gives "Backslash" just as SDL_SCANCODE_BACKSLASH does. The name is a
// string literal, so the caller may keep the pointer and must not free it.
const char* pc_key_for_scancode(int scancode) {
    for (const KeyMap& k : kKeys)
        if (k.code == scancode) return k.name;
    // Also the result for PrintScreen and Pause, which have no row above and are answered by
    // host_key_for_scancode.
    return nullptr;
}

// Looks at the scancode alone, without modifiers, so a combination of keys has to be recognised by
// the caller. A scancode added here should have no row in kKeys, or both lookups would claim it.
HostKey host_key_for_scancode(int scancode) {
    switch (scancode) {
        case SDL_SCANCODE_PRINTSCREEN: return HostKey::Screenshot;
        case SDL_SCANCODE_PAUSE: return HostKey::Pause;
        // SDL_SCANCODE_UNKNOWN and codes with no front-end use end here.
        default: return HostKey::None;
    }
}

}  // namespace host
