// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/dom_keys.h"

#include <cstring>

namespace web {

namespace {

// Translates a browser key code into the machine's key name. Letters and digits are recognised by
// their pattern and picked from arrays by character offset; other codes are looked up in a table
// of pairs. The names are string literals, so a returned pointer stays valid for the whole run and
// the caller must not free it.
struct DomKey {
    // The browser's spelling, matched exactly and with case.
    const char* code;
    const char* name;
};
// Keys other than letters and digits; the names are those of the window's
// key table, so both front ends give the machine the same keys.
// clang-format off
const DomKey kKeys[] = {
    {"Enter", "Enter"}, {"NumpadEnter", "KeypadEnter"}, {"Escape", "Escape"}, {"ArrowUp", "Up"},
    {"ArrowDown", "Down"}, {"ArrowLeft", "Left"}, {"ArrowRight", "Right"}, {"PageUp", "PageUp"},
    {"PageDown", "PageDown"}, {"Insert", "Insert"}, {"Space", "Space"}, {"Tab", "Tab"},
    {"Backspace", "Backspace"}, {"ShiftLeft", "LeftShift"}, {"ShiftRight", "RightShift"},
    {"ControlLeft", "LeftCtrl"}, {"ControlRight", "RightCtrl"}, {"AltLeft", "LeftAlt"},
    {"AltRight", "RightAlt"}, {"Home", "Home"}, {"End", "End"}, {"Delete", "Delete"},
    {"F1", "F1"}, {"F2", "F2"}, {"F3", "F3"}, {"F4", "F4"}, {"F5", "F5"}, {"F6", "F6"},
    {"F7", "F7"}, {"F8", "F8"}, {"F9", "F9"}, {"F10", "F10"}, {"F11", "F11"}, {"F12", "F12"},
    {"Minus", "Minus"}, {"Equal", "Equals"}, {"BracketLeft", "LeftBracket"},
    {"BracketRight", "RightBracket"}, {"Semicolon", "Semicolon"}, {"Quote", "Apostrophe"},
    {"Backquote", "Grave"}, {"Backslash", "Backslash"}, {"Comma", "Comma"}, {"Period", "Period"},
    {"Slash", "Slash"}, {"CapsLock", "CapsLock"}, {"NumLock", "NumLock"},
    {"Numpad0", "Keypad0"}, {"Numpad1", "Keypad1"}, {"Numpad2", "Keypad2"},
    {"Numpad3", "Keypad3"}, {"Numpad4", "Keypad4"}, {"Numpad5", "Keypad5"},
    {"Numpad6", "Keypad6"}, {"Numpad7", "Keypad7"}, {"Numpad8", "Keypad8"},
    {"Numpad9", "Keypad9"},
};
// clang-format on

const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
// Indexed by digit value, so the order must stay 0 to 9.
const char* const kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

}  // namespace

const char* key_name_for_dom_code(std::string_view code) {
    // "KeyA".."KeyZ" and "Digit0".."Digit9".
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return kLetters[code[3] - 'A'];
    // The length test comes first so that code[5] exists. "Digit7" gives index 7, while "Numpad7"
    // fails here and is found in the table as "Keypad7".
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
        return kDigits[code[5] - '0'];
    // Codes are unique in the table, so the order of its entries does not affect the result.
    for (const DomKey& k : kKeys)
        if (code == k.code) return k.name;
    // web_key passes this on to the page as 0, without touching the machine.
    return nullptr;
}

}  // namespace web
