// Music and sound effects.
#pragma once

namespace opening {

// Gives the CD music a turn: restarts its track when it has run out.
void fnLoopMusic();

}  // namespace opening
