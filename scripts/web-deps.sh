#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the sound libraries of the web page for WebAssembly from Debian's
# source packages: libogg, libvorbis, libopus, FLAC, libsndfile,
# libsamplerate and libsoxr, as static libraries in $1/prefix (default
# build/web/deps). Each library is built once; a finished prefix is kept, and
# one finished before a library joined the list or changed gets only that
# library. Needs the deb-src entries of the Debian archive (scripts/setup.sh
# adds them) and Emscripten.
set -euo pipefail
cd "$(dirname "$0")/.."
deps=$(realpath -m "${1:-build/web/deps}")
prefix=$deps/prefix
sources=(libogg libvorbis opus flac libsndfile libsamplerate libsoxr)
done_mark() { echo "$prefix/.done-$1"; }
[ -f "$prefix/.complete" ] && [ -f "$prefix/.samplerate-medium" ] && [ -f "$(done_mark libsoxr)" ] && exit 0
mkdir -p "$deps/src" "$deps/build" "$prefix"
# A prefix completed before the libraries were marked one by one holds
# all of them but libsoxr; its libsamplerate is rebuilt unless it was built
# without its best converter (whose table alone is 1.3 MB of the module).
if [ -f "$prefix/.complete" ]; then
    for s in libogg libvorbis opus flac libsndfile; do touch "$(done_mark "$s")"; done
    if [ -f "$prefix/.samplerate-medium" ]; then touch "$(done_mark libsamplerate)"; else rm -f "$(done_mark libsamplerate)"; fi
    rm "$prefix/.complete"
fi
web_root=$(dirname "$deps") . scripts/web-env.sh

# apt-get source needs the source entries beside the binary ones, which
# scripts/setup.sh adds.
if ! apt-get source --simulate libogg >/dev/null 2>&1; then
    echo "web-deps: apt-get cannot fetch Debian's source packages: run scripts/setup.sh first" >&2
    exit 1
fi

cd "$deps/src"
for s in "${sources[@]}"; do
    compgen -G "$s-[0-9]*/" >/dev/null || apt-get source -qq "$s" >/dev/null 2>&1 ||
        { echo "web-deps: apt-get source $s failed" >&2; exit 1; }
done
src_of() { compgen -G "$deps/src/$1-[0-9]*/" | head -n1; }

build() {  # name, cmake options...
    local name=$1
    shift
    [ -f "$(done_mark "$name")" ] && return 0
    echo "web-deps: building $name"
    rm -rf "$deps/build/$name"
    # Configure checks that run a program run it under this machine's node.
    emcmake cmake -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node);--no-experimental-fetch" -S "$(src_of "$name")" -B "$deps/build/$name" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DCMAKE_POLICY_DEFAULT_CMP0074=NEW "$@" \
        >"$deps/build/$name.log" 2>&1 &&
        cmake --build "$deps/build/$name" -j8 >>"$deps/build/$name.log" 2>&1 &&
        cmake --install "$deps/build/$name" >>"$deps/build/$name.log" 2>&1 &&
        touch "$(done_mark "$name")" ||
        { echo "web-deps: $name failed; see $deps/build/$name.log" >&2; exit 1; }
}

build libogg -DINSTALL_DOCS=OFF
build libvorbis
# Opus 1.3.1's source package lacks the file that only sets a default build type.
touch "$(src_of opus)/opus_buildtype.cmake"
build opus -DOPUS_STACK_PROTECTOR=OFF
build flac -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF -DBUILD_CXXLIBS=OFF \
    -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
build libsndfile -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DENABLE_CPACK=OFF -DENABLE_MPEG=OFF \
    -DENABLE_EXTERNAL_LIBS=ON -DINSTALL_MANPAGES=OFF -DBUILD_REGTEST=OFF
# The machine resamples with the medium converter only.
build libsamplerate -DLIBSAMPLERATE_EXAMPLES=OFF -DLIBSAMPLERATE_INSTALL=ON \
    -DLIBSAMPLERATE_ENABLE_SINC_BEST_CONVERTER=OFF
# The CD tracks' resampler: plain C, one thread, no x86 vector code. Its
# built-in FFT's callbacks are called through pointers of other types (more
# or fewer arguments), which WebAssembly traps: they are given the types
# they are called with (an edit that finds nothing the second time).
for f in "$(src_of libsoxr)"/src/fft4g32.c "$(src_of libsoxr)"/src/fft4g64.c; do
    sed -i -e 's/^static void \* null(void) {return 0;}/static void * null(int n) {(void)n; return 0;}/' \
        -e 's/^static void nothing(void) {}/static void nothing(void * p) {(void)p;}\nstatic void nothing4(int n, void * a, void * b, void * c) {(void)n, (void)a, (void)b, (void)c;}/' \
        -e 's/double \* H) {/double * H, void * scratch) {(void)scratch; /' \
        -e '/(fn_t)multiplier,/{n;s/(fn_t)nothing,/(fn_t)nothing4,/}' "$f"
done
build libsoxr -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF \
    -DWITH_CR32S=OFF -DWITH_CR64S=OFF -DWITH_DEV_TRACE=OFF
touch "$prefix/.complete" "$prefix/.samplerate-medium"
