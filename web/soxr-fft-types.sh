#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The patch step of libsoxr for the web page (web/CMakeLists.txt), on its
# source folder $1: the built-in FFT's callbacks are called through pointers
# of other types (more or fewer arguments), which WebAssembly traps; they
# are given the types they are called with (an edit that finds nothing the
# second time).
set -eu
for f in "$1"/src/fft4g32.c "$1"/src/fft4g64.c; do
    sed -i -e 's/^static void \* null(void) {return 0;}/static void * null(int n) {(void)n; return 0;}/' \
        -e 's/^static void nothing(void) {}/static void nothing(void * p) {(void)p;}\nstatic void nothing4(int n, void * a, void * b, void * c) {(void)n, (void)a, (void)b, (void)c;}/' \
        -e 's/double \* H) {/double * H, void * scratch) {(void)scratch; /' \
        -e '/(fn_t)multiplier,/{n;s/(fn_t)nothing,/(fn_t)nothing4,/}' "$f"
done
