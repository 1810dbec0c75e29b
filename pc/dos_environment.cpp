// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/dos_environment.h"

#include "pc/dos_names.h"

namespace pc {

Environment Environment::initial() {
    Environment e;
    e.vars_ = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\", "PROMPT=$p$g"};
    return e;
}

Environment Environment::read(Memory& mem, uint16_t seg, size_t bytes) {
    Environment e;
    size_t at = 0;
    auto next_string = [&](std::string& s) {
        s.clear();
        while (at < bytes) {
            char c = char(mem.read8(seg, uint16_t(at++)));
            if (!c) return true;
            s += c;
        }
        return false;  // no end within the block
    };
    std::string s;
    while (next_string(s) && !s.empty())
        if (s.find('=') != std::string::npos) e.vars_.push_back(s);
    if (at + 2 <= bytes && mem.read16(seg, uint16_t(at)) >= 1) {
        at += 2;
        if (next_string(s)) e.program_ = s;
    }
    return e;
}

size_t Environment::strings_bytes() const {
    size_t n = 1;
    for (const std::string& v : vars_) n += v.size() + 1;
    return n;
}

void Environment::write(Memory& mem, uint16_t seg) const {
    std::string block;
    for (const std::string& v : vars_) block += v + '\0';
    block += '\0';
    block += '\x01';
    block += '\0';
    block += program_ + '\0';
    mem.write_block(dos::FarPtr(seg, 0), block.data(), block.size());
}

std::optional<std::string> Environment::get(const std::string& name) const {
    std::string key = dos_upper(name) + "=";
    for (const std::string& v : vars_)
        if (dos_upper(v.substr(0, key.size())) == key) return v.substr(key.size());
    return std::nullopt;
}

void Environment::set(const std::string& name, const std::string& value) {
    std::string key = dos_upper(name);
    for (size_t i = 0; i < vars_.size(); ++i)
        if (dos_upper(vars_[i].substr(0, key.size() + 1)) == key + "=") {
            vars_.erase(vars_.begin() + std::ptrdiff_t(i));
            break;
        }
    if (!value.empty()) vars_.push_back(key + "=" + value);
}

}  // namespace pc
