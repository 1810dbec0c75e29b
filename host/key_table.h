// SPDX-License-Identifier: GPL-2.0-or-later
// The one table from host keys to the PC keyboard's keys: every key of a
// host keyboard that a PC keyboard has, by its position (an SDL scancode, a
// USB keyboard usage), and the name the machine's keyboard knows it by.
// The keys the front end keeps for itself are listed here too.
#pragma once

namespace host {

// The PC key (a pc::find_key name) at a host key position; nullptr if a PC
// keyboard has no such key.
const char* pc_key_for_scancode(int scancode);

// Keys the front end takes for itself; they never reach the program.
enum class HostKey {
    None,
    Screenshot,
    Pause
};
HostKey host_key_for_scancode(int scancode);

}  // namespace host
