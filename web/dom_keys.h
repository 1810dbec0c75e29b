// SPDX-License-Identifier: GPL-2.0-or-later
// The browser's keys: a KeyboardEvent's `code` (the key's place on the
// keyboard, whatever the layout) as the name the machine's keyboard and the
// input scripts know the key by.
#pragma once
#include <string_view>

namespace web {

// nullptr for a key the machine's keyboard does not have.
const char* key_name_for_dom_code(std::string_view code);

}  // namespace web
