// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/keyboard.h"

#include <array>

#include "pc/bios.h"

namespace pc {

namespace {

// ---- key names ---------------------------------------------------------------

// clang-format off
constexpr KeyName kKeys[] = {
    {"Escape", 0x01, false}, {"Backspace", 0x0E, false}, {"Tab", 0x0F, false},
    {"Enter", 0x1C, false}, {"LeftCtrl", 0x1D, false}, {"LeftShift", 0x2A, false},
    {"RightShift", 0x36, false}, {"LeftAlt", 0x38, false}, {"Space", 0x39, false},
    {"CapsLock", 0x3A, false}, {"NumLock", 0x45, false},
    {"RightCtrl", 0x1D, true}, {"RightAlt", 0x38, true},
    {"Home", 0x47, true}, {"Up", 0x48, true}, {"PageUp", 0x49, true}, {"Left", 0x4B, true},
    {"Right", 0x4D, true}, {"End", 0x4F, true}, {"Down", 0x50, true}, {"PageDown", 0x51, true},
    {"Insert", 0x52, true}, {"Delete", 0x53, true},
    {"F1", 0x3B, false}, {"F2", 0x3C, false}, {"F3", 0x3D, false}, {"F4", 0x3E, false},
    {"F5", 0x3F, false}, {"F6", 0x40, false}, {"F7", 0x41, false}, {"F8", 0x42, false},
    {"F9", 0x43, false}, {"F10", 0x44, false}, {"F11", 0x57, false}, {"F12", 0x58, false},
    {"1", 0x02, false}, {"2", 0x03, false}, {"3", 0x04, false}, {"4", 0x05, false},
    {"5", 0x06, false}, {"6", 0x07, false}, {"7", 0x08, false}, {"8", 0x09, false},
    {"9", 0x0A, false}, {"0", 0x0B, false},
    {"Q", 0x10, false}, {"W", 0x11, false}, {"E", 0x12, false}, {"R", 0x13, false},
    {"T", 0x14, false}, {"Y", 0x15, false}, {"U", 0x16, false}, {"I", 0x17, false},
    {"O", 0x18, false}, {"P", 0x19, false}, {"A", 0x1E, false}, {"S", 0x1F, false},
    {"D", 0x20, false}, {"F", 0x21, false}, {"G", 0x22, false}, {"H", 0x23, false},
    {"J", 0x24, false}, {"K", 0x25, false}, {"L", 0x26, false}, {"Z", 0x2C, false},
    {"X", 0x2D, false}, {"C", 0x2E, false}, {"V", 0x2F, false}, {"B", 0x30, false},
    {"N", 0x31, false}, {"M", 0x32, false},
    {"Keypad0", 0x52, false}, {"Keypad1", 0x4F, false}, {"Keypad2", 0x50, false},
    {"Keypad3", 0x51, false}, {"Keypad4", 0x4B, false}, {"Keypad5", 0x4C, false},
    {"Keypad6", 0x4D, false}, {"Keypad7", 0x47, false}, {"Keypad8", 0x48, false},
    {"Keypad9", 0x49, false}, {"KeypadEnter", 0x1C, true},
    {"KeypadPeriod", 0x53, false}, {"KeypadMinus", 0x4A, false}, {"KeypadPlus", 0x4E, false},
    {"KeypadMultiply", 0x37, false}, {"KeypadDivide", 0x35, true},
    {"Minus", 0x0C, false}, {"Equals", 0x0D, false}, {"LeftBracket", 0x1A, false},
    {"RightBracket", 0x1B, false}, {"Semicolon", 0x27, false}, {"Apostrophe", 0x28, false},
    {"Grave", 0x29, false}, {"Backslash", 0x2B, false}, {"Comma", 0x33, false},
    {"Period", 0x34, false}, {"Slash", 0x35, false}, {"ScrollLock", 0x46, false},
    {"Key102", 0x56, false},  // the extra key beside the left Shift of international keyboards
    {"LeftWindows", 0x5B, true}, {"RightWindows", 0x5C, true}, {"Menu", 0x5D, true},
};
// clang-format on

// ---- translation to key words --------------------------------------------------

// What a make code puts into the buffer, by shift state; 0: nothing.
// ASCII F0h marks keys that only the extended services (10h/11h) return.
struct KeyWords {
    uint16_t normal, shift, ctrl, alt;
};
// The scan code goes in the high byte and the ASCII code in the low one: W(0x1E, 'a') is 1E61h.
constexpr uint16_t W(int scan, int ascii) { return uint16_t(scan << 8 | ascii); }
// One more than the highest code with an entry, 58h for F12. Codes from here up have no words
// unless they came with E0h.
constexpr int kTableSize = 0x59;

constexpr std::array<KeyWords, kTableSize> make_table() {
    std::array<KeyWords, kTableSize> t{};
    auto letters = [&](int first, const char* row) {
        for (int i = 0; row[i]; ++i) {
            int s = first + i, c = uint8_t(row[i]);
            t[s] = {W(s, c), W(s, c - 32), W(s, c - 'a' + 1), W(s, 0)};
        }
    };
    letters(0x10, "qwertyuiop");
    letters(0x1E, "asdfghjkl");
    letters(0x2C, "zxcvbnm");
    const char* digits = "1234567890";
    const char* shifted = "!@#$%^&*()";
    for (int i = 0; i < 10; ++i) t[0x02 + i] = {W(0x02 + i, digits[i]), W(0x02 + i, shifted[i]), 0, W(0x78 + i, 0)};
    t[0x03].ctrl = W(0x03, 0);     // Ctrl-2: NUL
    t[0x07].ctrl = W(0x07, 0x1E);  // Ctrl-6: RS
    t[0x01] = {W(0x01, 0x1B), W(0x01, 0x1B), W(0x01, 0x1B), W(0x01, 0xF0)};
    t[0x0C] = {W(0x0C, '-'), W(0x0C, '_'), W(0x0C, 0x1F), W(0x82, 0)};
    t[0x0D] = {W(0x0D, '='), W(0x0D, '+'), 0, W(0x83, 0)};
    t[0x0E] = {W(0x0E, 0x08), W(0x0E, 0x08), W(0x0E, 0x7F), W(0x0E, 0xF0)};
    t[0x0F] = {W(0x0F, 0x09), W(0x0F, 0), W(0x94, 0), W(0xA5, 0)};
    t[0x1A] = {W(0x1A, '['), W(0x1A, '{'), W(0x1A, 0x1B), W(0x1A, 0xF0)};
    t[0x1B] = {W(0x1B, ']'), W(0x1B, '}'), W(0x1B, 0x1D), W(0x1B, 0xF0)};
    t[0x1C] = {W(0x1C, 0x0D), W(0x1C, 0x0D), W(0x1C, 0x0A), W(0x1C, 0xF0)};
    t[0x27] = {W(0x27, ';'), W(0x27, ':'), 0, W(0x27, 0xF0)};
    t[0x28] = {W(0x28, '\''), W(0x28, '"'), 0, W(0x28, 0xF0)};
    t[0x29] = {W(0x29, '`'), W(0x29, '~'), 0, W(0x29, 0xF0)};
    t[0x2B] = {W(0x2B, '\\'), W(0x2B, '|'), W(0x2B, 0x1C), W(0x2B, 0xF0)};
    t[0x33] = {W(0x33, ','), W(0x33, '<'), 0, W(0x33, 0xF0)};
    t[0x34] = {W(0x34, '.'), W(0x34, '>'), 0, W(0x34, 0xF0)};
    t[0x35] = {W(0x35, '/'), W(0x35, '?'), 0, W(0x35, 0xF0)};
    t[0x37] = {W(0x37, '*'), W(0x37, '*'), W(0x96, 0), W(0x37, 0xF0)};
    t[0x39] = {W(0x39, ' '), W(0x39, ' '), W(0x39, ' '), W(0x39, ' ')};
    for (int i = 0; i < 10; ++i) t[0x3B + i] = {W(0x3B + i, 0), W(0x54 + i, 0), W(0x5E + i, 0), W(0x68 + i, 0)};
    t[0x56] = {W(0x56, '\\'), W(0x56, '|'), 0, 0};
    t[0x57] = {W(0x85, 0), W(0x87, 0), W(0x89, 0), W(0x8B, 0)};
    t[0x58] = {W(0x86, 0), W(0x88, 0), W(0x8A, 0), W(0x8C, 0)};
    // Keypad: cursor keys, or digits with Num Lock or Shift.
    // clang-format off
    struct Pad { int scan, digit, ctrl; };
    const Pad pad[] = {{0x47, '7', 0x77}, {0x48, '8', 0x8D}, {0x49, '9', 0x84}, {0x4B, '4', 0x73},
                       {0x4C, '5', 0x8F}, {0x4D, '6', 0x74}, {0x4F, '1', 0x75}, {0x50, '2', 0x91},
                       {0x51, '3', 0x76}, {0x52, '0', 0x92}, {0x53, '.', 0x93}};
    // clang-format on
    for (const Pad& p : pad) t[p.scan] = {W(p.scan, 0), W(p.scan, p.digit), W(p.ctrl, 0), 0};
    t[0x4C].normal = W(0x4C, 0xF0);
    t[0x4A] = {W(0x4A, '-'), W(0x4A, '-'), W(0x8E, 0), W(0x4A, 0xF0)};
    t[0x4E] = {W(0x4E, '+'), W(0x4E, '+'), W(0x90, 0), W(0x4E, 0xF0)};
    return t;
}
constexpr std::array<KeyWords, kTableSize> kTable = make_table();

// The grey keys (after E0h): ASCII E0h marks them for the extended services.
struct GreyKey {
    uint8_t scan;
    KeyWords words;
};
// Enter and "/" carry E0h in the scan byte instead, because their ASCII byte holds a real
// character. The Alt words have ASCII 0 and scan codes above 84h, so the standard services skip
// them.
constexpr GreyKey kGrey[] = {
    {0x47, {W(0x47, 0xE0), W(0x47, 0xE0), W(0x77, 0xE0), W(0x97, 0)}},
    {0x48, {W(0x48, 0xE0), W(0x48, 0xE0), W(0x8D, 0xE0), W(0x98, 0)}},
    {0x49, {W(0x49, 0xE0), W(0x49, 0xE0), W(0x84, 0xE0), W(0x99, 0)}},
    {0x4B, {W(0x4B, 0xE0), W(0x4B, 0xE0), W(0x73, 0xE0), W(0x9B, 0)}},
    {0x4D, {W(0x4D, 0xE0), W(0x4D, 0xE0), W(0x74, 0xE0), W(0x9D, 0)}},
    {0x4F, {W(0x4F, 0xE0), W(0x4F, 0xE0), W(0x75, 0xE0), W(0x9F, 0)}},
    {0x50, {W(0x50, 0xE0), W(0x50, 0xE0), W(0x91, 0xE0), W(0xA0, 0)}},
    {0x51, {W(0x51, 0xE0), W(0x51, 0xE0), W(0x76, 0xE0), W(0xA1, 0)}},
    {0x52, {W(0x52, 0xE0), W(0x52, 0xE0), W(0x92, 0xE0), W(0xA2, 0)}},
    {0x53, {W(0x53, 0xE0), W(0x53, 0xE0), W(0x93, 0xE0), W(0xA3, 0)}},
    {0x1C, {W(0xE0, 0x0D), W(0xE0, 0x0D), W(0xE0, 0x0A), W(0xA6, 0)}},
    {0x35, {W(0xE0, '/'), W(0xE0, '/'), W(0x95, 0), W(0xA4, 0)}},
};

// The result points into the constant tables. It is null for a code with no entry, such as the
// Windows keys (E0h 5Bh), and key_word() then reports no key.
const KeyWords* words_for(uint8_t code, bool grey) {
    if (!grey) return code < kTableSize ? &kTable[code] : nullptr;
    for (const GreyKey& g : kGrey)
        if (g.scan == code) return &g.words;
    return nullptr;
}

// What the standard services (00h/01h) make of a stored word: the grey
// keys lose their E0h marks, extended-only keys are skipped (false).
bool standard_word(uint16_t& w) {
    uint8_t scan = uint8_t(w >> 8), ascii = uint8_t(w);
    // Has to come before the range check, which would reject E0h as a scan code. The main
    // keyboard's code is put in: E00Dh becomes 1C0Dh and E02Fh becomes 352Fh.
    if (scan == 0xE0) {
        w = W(ascii == 0x0D || ascii == 0x0A ? 0x1C : 0x35, ascii);
        return true;
    }
    // A word with scan code 0 is a plain character, so F0h there is kept as it is; the E0h test
    // that follows makes the same exception.
    if (scan > 0x84 || (ascii == 0xF0 && scan != 0)) return false;
    if (ascii == 0xE0 && scan != 0) w = W(scan, 0);
    return true;
}

uint16_t extended_word(uint16_t w) { return (uint8_t(w) == 0xF0 && (w >> 8) != 0) ? uint16_t(w & 0xFF00) : w; }

// ---- the BIOS data area ------------------------------------------------------------

Memory& mem() { return Machine::current().mem(); }
// These helpers use the current machine's memory, not that of a particular Keyboard, so a machine
// has to be current while its keyboard state is handled.
uint8_t bda8(uint16_t off) { return mem().read8(bda::kSeg, off); }
void set_bda8(uint16_t off, uint8_t v) { mem().write8(bda::kSeg, off, v); }
uint16_t bda16(uint16_t off) { return mem().read16(bda::kSeg, off); }
void set_bda16(uint16_t off, uint16_t v) { mem().write16(bda::kSeg, off, v); }

// `bit` may be a mask of several bits, which are then set or cleared together.
void set_bit(uint16_t off, uint8_t bit, bool on) {
    uint8_t v = bda8(off);
    set_bda8(off, on ? uint8_t(v | bit) : uint8_t(v & ~bit));
}

// Shift flags at 40:17.
constexpr uint8_t kRightShift = 0x01, kLeftShift = 0x02, kCtrl = 0x04, kAlt = 0x08, kScrollOn = 0x10, kNumOn = 0x20,
                  kCapsOn = 0x40, kInsertOn = 0x80;
// 40:18: left Ctrl and Alt held, the toggle keys held.
constexpr uint8_t kLeftCtrlHeld = 0x01, kLeftAltHeld = 0x02;
// 40:96.
constexpr uint8_t kE1Seen = 0x01, kE0Seen = 0x02, kRightCtrlHeld = 0x04, kRightAltHeld = 0x08;

// Ctrl and Alt at 40:17 are either side's.
void update_ctrl_alt() {
    // Call this after changing a per-side bit. The common flag is worked out from both sides, so
    // letting go of the left Ctrl leaves it set while the right one is held.
    uint8_t held = bda8(bda::kShiftHeld), status = bda8(bda::kKbdStatus);
    set_bit(bda::kShift, kCtrl, (held & kLeftCtrlHeld) || (status & kRightCtrlHeld));
    set_bit(bda::kShift, kAlt, (held & kLeftAltHeld) || (status & kRightAltHeld));
}

// A toggle key: its state flips on the make code, not again while held.
void toggle_key(uint8_t on_bit, uint8_t held_bit, bool make) {
    // The held bit is tested before it is updated. A held key repeats its make code: for Caps Lock
    // the first one flips 40h at 40:17 and sets 40h at 40:18, the repeats find that bit set, and
    // the break code clears it.
    if (make && !(bda8(bda::kShiftHeld) & held_bit)) set_bda8(bda::kShift, uint8_t(bda8(bda::kShift) ^ on_bit));
    set_bit(bda::kShiftHeld, held_bit, make);
}

// Shift, Ctrl, Alt and the toggles; true if the code was one of them.
bool shift_key(uint8_t code, bool grey, bool make) {
    // Make and break codes both return true, and so does the ignored E0h form of the Shift codes,
    // so none of them gets as far as the key tables.
    switch (code) {
        case 0x2A:
            if (!grey) set_bit(bda::kShift, kLeftShift, make);  // E0h 2Ah: a keyboard's fake shift
            return true;
        case 0x36:
            if (!grey) set_bit(bda::kShift, kRightShift, make);
            return true;
        case 0x1D:
            // The right-hand keys are kept at 40:96 and the left-hand ones at 40:18, so each side
            // can be released on its own.
            if (grey) set_bit(bda::kKbdStatus, kRightCtrlHeld, make);
            else set_bit(bda::kShiftHeld, kLeftCtrlHeld, make);
            update_ctrl_alt();
            return true;
        case 0x38:
            if (grey) set_bit(bda::kKbdStatus, kRightAltHeld, make);
            else set_bit(bda::kShiftHeld, kLeftAltHeld, make);
            update_ctrl_alt();
            return true;
        case 0x3A: toggle_key(kCapsOn, 0x40, make); return true;
        case 0x45: toggle_key(kNumOn, 0x20, make); return true;
        case 0x46: toggle_key(kScrollOn, 0x10, make); return true;
    }
    return false;
}

// The same three runs of codes that make_table() fills with letters; Caps Lock affects no other
// keys.
bool is_letter(uint8_t code) {
    return (code >= 0x10 && code <= 0x19) || (code >= 0x1E && code <= 0x26) || (code >= 0x2C && code <= 0x32);
}
// The minus (4Ah) and plus (4Eh) lie within the range but type the same with or without Num Lock.
bool is_keypad(uint8_t code) { return code >= 0x47 && code <= 0x53 && code != 0x4A && code != 0x4E; }

uint16_t key_word(uint8_t code, bool grey) {
    // Alt wins over Ctrl, and Ctrl over Shift. A result of 0 means that nothing is to be stored.
    const KeyWords* k = words_for(code, grey);
    if (!k) return 0;
    uint8_t flags = bda8(bda::kShift);
    if (flags & kAlt) return k->alt;
    if (flags & kCtrl) return k->ctrl;
    bool shifted = flags & (kLeftShift | kRightShift);
    // The lock inverts Shift instead of forcing it: with Caps Lock on, A gives 1E41h, and Shift-A
    // gives 1E61h again. Num Lock does the same for the keypad.
    if (!grey && is_letter(code) && (flags & kCapsOn)) shifted = !shifted;
    if (!grey && is_keypad(code) && (flags & kNumOn)) shifted = !shifted;
    return shifted ? k->shift : k->normal;
}

// ---- interrupt handlers ------------------------------------------------------------

// INT 09h: one byte from the keyboard, through the INT 15h intercept.
void int09(dos::IntFrame&) {
    Machine& m = Machine::current();
    Keyboard& kb = m.keyboard();
    // The intercept gets a frame of its own, so its registers do not mix with those of the
    // interrupted program.
    dos::IntFrame f = m.program_frame();
    f.r.h.ah = 0x4F;
    f.r.h.al = kb.take_byte();
    // Carry set means "process this byte". A handler that leaves the flags alone lets it through,
    // one that clears carry swallows it, and one that changes AL replaces it.
    f.set_carry(true);
    m.interrupt(0x15, f);
    if (f.carry()) kb.bios_scan_code(f.r.h.al);
    // The end-of-interrupt command is sent whether or not the byte was swallowed.
    m.port_out(0x20, 0x20);
}

// INT 16h 00h/10h: wait for a key with interrupts let in, then remove it.
void wait_key(Machine& m, dos::IntFrame& f, bool extended) {
    bool saved_if = m.interrupts_enabled();
    // The handler is entered with interrupts off, and deliver_due() does nothing in that state.
    // Without this INT 09h could not run, and an empty buffer would never fill.
    m.set_interrupts_enabled(true);
    uint16_t w = 0;
    for (;;) {
        // The word is removed before it is judged, so the standard service discards extended-only
        // keys while it waits.
        if (m.keyboard().buffer_get(w, true) && (extended || standard_word(w))) break;
        // Time passes only when the buffer is empty; after a discarded word the next one is tried
        // at once.
        if (m.keyboard().buffered_keys() == 0) m.poll();
    }
    m.set_interrupts_enabled(saved_if);
    f.r.x.ax = extended ? extended_word(w) : w;
    m.service();
}

// INT 16h 01h/11h: the next key, left in the buffer; zero flag set if none.
// The standard check drops extended-only keys on its way.
void check_key(Machine& m, dos::IntFrame& f, bool extended) {
    Keyboard& kb = m.keyboard();
    uint16_t w = 0;
    // Looks without removing. A word that standard_word() rejects is then taken out, or the loop
    // would meet it again; an accepted one is changed only in `w`, not in the buffer.
    while (kb.buffer_get(w, false)) {
        if (extended) {
            w = extended_word(w);
            break;
        }
        if (standard_word(w)) break;
        kb.buffer_get(w, true);
    }
    // The loop ends either on a usable key, which is still in the buffer, or with the buffer
    // empty; the count tells which.
    if (kb.buffered_keys() == 0) {
        f.set_zero(true);
        // An empty check counts as an idle poll, so a program that loops on it lets machine time
        // skip ahead to the next event. AX is left unchanged.
        m.poll();
        return;
    }
    f.set_zero(false);
    f.r.x.ax = w;
    m.service();
}

void int16(dos::IntFrame& f) {
    Machine& m = Machine::current();
    switch (f.r.h.ah) {
        case 0x00: wait_key(m, f, false); break;
        case 0x10: wait_key(m, f, true); break;
        case 0x01: check_key(m, f, false); break;
        case 0x11: check_key(m, f, true); break;
        case 0x02:
            f.r.h.al = bda8(bda::kShift);
            m.poll();
            break;
        case 0x12: {
            uint8_t held = bda8(bda::kShiftHeld), status = bda8(bda::kKbdStatus);
            f.r.h.al = bda8(bda::kShift);
            // The right-hand bits from 40:96 fit into the free positions 2 and 3, and bit 2 of
            // 40:18 moves up to bit 7. Left Ctrl with right Alt gives 01h | 08h = 09h.
            f.r.h.ah = uint8_t((held & 0x03) | (status & 0x0C) | (held & 0x70) | (held & 0x04) << 5);
            m.poll();
            break;
        }
        // CX is stored as it is, scan code in CH and character in CL. AL returns 0, or 1 if the
        // buffer was full.
        case 0x05: f.r.h.al = m.keyboard().buffer_put(f.r.x.cx) ? 0 : 1; break;
        default: break;  // typematic rate and the rest: accepted, nothing to do
    }
}

}  // namespace

// The result points into a constant table, so it stays valid and is not to be freed.
const KeyName* find_key(std::string_view name) {
    for (const KeyName& k : kKeys)
        if (name == k.name) return &k;
    return nullptr;
}

const KeyName* all_keys(size_t* count) {
    *count = std::size(kKeys);
    return kKeys;
}

Keyboard::Keyboard(Machine& m) : m_(m) {
    // The machine keeps `this` as the handler of both ports, so the object must not move while
    // they are in use.
    m.set_vector(0x09, m.bios_isr(&int09));
    m.set_vector(0x16, m.bios_isr(&int16));
    m.map_ports(0x60, 0x60, this);
    m.map_ports(0x64, 0x64, this);
}

// ---- the keyboard and its controller ------------------------------------------------

void Keyboard::host_key(const KeyName& key, bool down) {
    // The prefix goes out before press and release alike: Up sends E0h 48h going down and E0h C8h
    // coming up.
    if (key.extended) pending_.push_back(0xE0);
    pending_.push_back(down ? key.scan : uint8_t(key.scan | 0x80));
    m_.note_activity();
    // If a byte is already on its way, the callback that send_next() scheduled picks these up in
    // order.
    if (!sending_) send_next();
}

// One byte at a time: the next goes out once the previous byte's interrupt
// has been taken (the callback runs after the pending interrupt).
void Keyboard::send_next() {
    // Clearing `sending_` here lets the next host_key() start the chain again.
    if (pending_.empty()) {
        sending_ = false;
        return;
    }
    sending_ = true;
    // The byte is put in place before the interrupt is raised, since the handler reads it from
    // here.
    data_ = pending_.front();
    pending_.pop_front();
    output_full_ = true;
    m_.raise_irq(0x09);
    m_.schedule(m_.now(), [this] { send_next(); });
}

// The byte itself stays. A program's own INT 09h handler can read port 60h and then chain to
// int09(), which gets the same byte again.
uint8_t Keyboard::take_byte() {
    output_full_ = false;
    return data_;
}

uint8_t Keyboard::port_in(uint16_t port) {
    if (port == 0x60) return take_byte();
    return uint8_t(0x14 | (output_full_ ? 0x01 : 0));  // self-test passed, not inhibited
}

void Keyboard::port_out(uint16_t, uint8_t) {}  // commands (LEDs, rate) are accepted and ignored

void Keyboard::bios_scan_code(uint8_t scan) {
    // A prefix is only noted at 40:96 and acts on the byte of the next call.
    if (scan == 0xE0 || scan == 0xE1) {
        set_bit(bda::kKbdStatus, scan == 0xE0 ? kE0Seen : kE1Seen, true);
        return;
    }
    // Read before both prefix bits are cleared, as a prefix holds for one byte only. After E1h the
    // next byte is not treated as grey.
    bool grey = bda8(bda::kKbdStatus) & kE0Seen;
    set_bit(bda::kKbdStatus, kE0Seen | kE1Seen, false);
    bool make = !(scan & 0x80);
    uint8_t code = scan & 0x7F;
    if (shift_key(code, grey, make)) return;
    // Insert is the grey key, or the keypad 0 with neither Num Lock nor Shift. Its state flips
    // once per press, as in toggle_key(), but unlike the lock keys it goes on to store a key word
    // too.
    if (code == 0x52 && (grey || !(bda8(bda::kShift) & (kNumOn | kLeftShift | kRightShift)))) {
        if (make && !(bda8(bda::kShiftHeld) & 0x80)) set_bda8(bda::kShift, uint8_t(bda8(bda::kShift) ^ kInsertOn));
        set_bit(bda::kShiftHeld, 0x80, make);
    }
    // Break codes have to get this far, because the release of Insert clears its held bit above.
    if (!make) return;
    // With Ctrl down, 2Eh gives 2E03h. A zero word is not stored, and a full buffer drops the key
    // without notice.
    if (uint16_t w = key_word(code, grey)) buffer_put(w);
}

void Keyboard::set_locks(bool num, bool caps, bool scroll) {
    // The held bits at 40:18 are left alone, so a lock key that is down at the time does not flip
    // again on its repeats.
    set_bit(bda::kShift, kNumOn, num);
    set_bit(bda::kShift, kCapsOn, caps);
    set_bit(bda::kShift, kScrollOn, scroll);
}

// ---- the BIOS buffer -------------------------------------------------------------------

bool Keyboard::buffer_put(uint16_t word) {
    // The tail is the next free slot. The bounds are read from the data area each time, so they
    // are not fixed here; with slots from 1Eh up to 3Eh, the one after 3Ch is 1Eh.
    uint16_t tail = bda16(bda::kKbdTail);
    uint16_t next = uint16_t(tail + 2);
    if (next >= bda16(bda::kKbdEnd)) next = bda16(bda::kKbdStart);
    // Head equal to tail means empty, so the last free slot has to stay unused or a full buffer
    // would look empty.
    if (next == bda16(bda::kKbdHead)) return false;  // full: the key is lost
    set_bda16(tail, word);
    set_bda16(bda::kKbdTail, next);
    m_.note_activity();
    return true;
}

bool Keyboard::buffer_get(uint16_t& word, bool remove) {
    // Only the head moves here, and only the tail in buffer_put(). `word` is left unchanged when
    // the buffer is empty.
    uint16_t head = bda16(bda::kKbdHead);
    if (head == bda16(bda::kKbdTail)) return false;
    word = bda16(head);
    if (remove) {
        uint16_t next = uint16_t(head + 2);
        if (next >= bda16(bda::kKbdEnd)) next = bda16(bda::kKbdStart);
        set_bda16(bda::kKbdHead, next);
    }
    return true;
}

int Keyboard::buffered_keys() const {
    Memory& mm = m_.mem();
    int start = mm.read16(bda::kSeg, bda::kKbdStart), end = mm.read16(bda::kSeg, bda::kKbdEnd);
    int head = mm.read16(bda::kSeg, bda::kKbdHead), tail = mm.read16(bda::kSeg, bda::kKbdTail);
    int size = end - start;
    // Guards the division below, as the bounds come from memory that may hold other values.
    if (size <= 0) return 0;
    // Adding `size` makes a wrapped distance positive. With 32 bytes, head 3Ah and tail 20h, the
    // difference is -26, which becomes 6 bytes, or 3 keys.
    return ((tail - head) % size + size) % size / 2;
}

}  // namespace pc
