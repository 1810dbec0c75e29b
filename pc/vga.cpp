/*
 * Answers for the adapter without keeping any video state: memory reads give 0, port reads FFh,
 * writes are dropped, and render yields a black 640 x 480 picture of 921,600 bytes.
 */
#include "pc/vga.h"

namespace pc {

Vga::Vga(Machine& m) : m_(m) {}
uint8_t Vga::mem_read(uint32_t) { return 0; }
void Vga::mem_write(uint32_t, uint8_t) {}
uint8_t Vga::port_in(uint16_t) { return 0xFF; }
void Vga::port_out(uint16_t, uint8_t) {}
void Vga::tty_output(uint8_t) {}
uint16_t Vga::display_start() const { return 0; }
uint8_t Vga::plane_byte(int, uint16_t) const { return 0; }
void Vga::set_plane_byte(int, uint16_t, uint8_t) {}
void Vga::render(std::vector<uint8_t>& rgb, int& w, int& h) const {
    w = 640;
    h = 480;
    rgb.assign(size_t(w) * h * 3, 0);
}

}  // namespace pc
