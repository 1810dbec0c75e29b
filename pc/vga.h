// The VGA adapter at register level, and the video BIOS (INT 10h).
#pragma once
#include <cstdint>
#include <vector>

#include "pc/machine.h"

namespace pc {

class Vga : public PortHandler {
public:
    explicit Vga(Machine& m);

    // The memory window A0000h-AFFFFh (offset 0-FFFFh); reads load the latches.
    uint8_t mem_read(uint32_t offset);
    void mem_write(uint32_t offset, uint8_t v);
    // Text memory at B8000h was written.
    void text_touched() { ++generation_; }

    uint8_t port_in(uint16_t port) override;
    void port_out(uint16_t port, uint8_t v) override;

    // Video BIOS teletype output of one console byte at the cursor.
    void tty_output(uint8_t ch);

    // State, for the report, the display and tests.
    uint8_t video_mode() const { return mode_; }
    uint16_t display_start() const;  // CRTC 0Ch/0Dh
    uint8_t plane_byte(int plane, uint16_t off) const;
    void set_plane_byte(int plane, uint16_t off, uint8_t v);
    // Bumped whenever what the display shows may have changed.
    uint64_t generation() const { return generation_; }
    // What the display shows now, as 8-bit RGB rows: 640 x 480 in mode 12h,
    // 640 x 400 in text mode.
    void render(std::vector<uint8_t>& rgb, int& width, int& height) const;

private:
    Machine& m_;
    uint8_t mode_ = 3;
    uint64_t generation_ = 0;
};

}  // namespace pc
