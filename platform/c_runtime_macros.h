// SPDX-License-Identifier: GPL-2.0-or-later
// The C runtime's macros that share their names with DOS's: the open flags
// (O_RDONLY, O_WRONLY, O_RDWR) and, on Windows, the file attributes
// (_A_NORMAL ... _A_ARCH). Some C++ library headers bring them in on their
// own (musl's <semaphore.h>, MinGW's <io.h>); a header that defines the DOS
// names includes this first and then takes the macros away, so that the
// names mean the DOS ones wherever it is included.
#pragma once
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#endif
