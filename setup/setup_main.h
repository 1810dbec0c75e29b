// SPDX-License-Identifier: GPL-2.0-or-later
// SETUP: the sound set-up program. Shows its picture, asks for the sound
// device (and a Sound Blaster's port, IRQ and DMA), writes GAME.INI and
// PLAY.BAT.
#pragma once
#include <cstdint>

namespace setup {

extern int16_t MusicType;
extern int16_t sb_port, sb_irq, sb_dma;

int16_t setup_main();
void setup_load();
int16_t sound_setup();
int16_t get_key();
void set_fatal_text(const char* text);
void exit_screen();

// The program's entry in the machine.
int program_main(int argc, char** argv);

}  // namespace setup
