#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the libraries of the Windows programs from Debian's source packages
# with MinGW-w64, static, in $1/prefix (default build/windows/deps): SDL2,
# libpng, giflib, libogg, libvorbis, opus, FLAC, libsndfile, libsamplerate,
# libsoxr, FreeType, nlohmann-json, GoogleTest and Google Benchmark. zlib is
# Debian's own MinGW package (libz-mingw-w64-dev). Each library is built
# once (a mark in the prefix); a changed or added one is built alone. Needs
# what `scripts/setup.sh --windows` installs and the deb-src entries it adds.
set -euo pipefail
cd "$(dirname "$0")/.."
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
deps=$(realpath -m "${1:-build/windows/deps}")
prefix=$deps/prefix
triple=x86_64-w64-mingw32
sources=(libsdl2 libpng1.6 giflib libogg libvorbis opus flac libsndfile libsamplerate libsoxr freetype
         nlohmann-json3 googletest benchmark)
done_mark() { echo "$prefix/.done-$1"; }
all_done() {
    for s in "${sources[@]}" ffmpeg-headers; do [ -f "$(done_mark "$s")" ] || return 1; done
}
all_done && exit 0
mkdir -p "$deps/src" "$deps/build" "$prefix"

if ! apt-get source --simulate libogg >/dev/null 2>&1; then
    echo "windows-deps: apt-get cannot fetch Debian's source packages: run scripts/setup.sh --windows first" >&2
    exit 1
fi
cd "$deps/src"
for s in "${sources[@]}"; do
    compgen -G "$s-[0-9]*/" >/dev/null || apt-get source -qq "$s" >/dev/null 2>&1 ||
        { echo "windows-deps: apt-get source $s failed" >&2; exit 1; }
done
src_of() { compgen -G "$deps/src/$1-[0-9]*/" | head -n1; }

fail() { echo "windows-deps: $1 failed; see $deps/build/$1.log" >&2; exit 1; }

build() {  # source package, cmake options...
    local name=$1
    shift
    [ -f "$(done_mark "$name")" ] && return 0
    echo "windows-deps: building $name"
    rm -rf "$deps/build/$name"
    cmake -S "$(src_of "$name")" -B "$deps/build/$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DVOR2_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
        -DCMAKE_POLICY_DEFAULT_CMP0074=NEW "$@" >"$deps/build/$name.log" 2>&1 &&
        cmake --build "$deps/build/$name" -j8 >>"$deps/build/$name.log" 2>&1 &&
        cmake --install "$deps/build/$name" >>"$deps/build/$name.log" 2>&1 &&
        touch "$(done_mark "$name")" || fail "$name"
}

# giflib has only a Makefile for Unix: its library is eight C files.
build_giflib() {
    [ -f "$(done_mark giflib)" ] && return 0
    echo "windows-deps: building giflib"
    local src out=$deps/build/giflib
    src=$(src_of giflib)
    rm -rf "$out" && mkdir -p "$out" "$prefix/lib" "$prefix/include"
    (
        cd "$out"
        for f in dgif_lib egif_lib gif_err gif_font gif_hash gifalloc openbsd-reallocarray quantize; do
            $triple-gcc-posix -O2 -c "$src/$f.c" -o "$f.o" || exit 1
        done
        $triple-ar rcs "$prefix/lib/libgif.a" ./*.o && cp "$src/gif_lib.h" "$prefix/include/"
    ) >"$deps/build/giflib.log" 2>&1 && touch "$(done_mark giflib)" || fail giflib
}

build libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_UNINSTALL=ON
build libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
build_giflib
build libogg -DINSTALL_DOCS=OFF
build libvorbis
# Opus 1.3.1's source package lacks the file that only sets a default build
# type; MinGW's runtime has no stack protector library to link.
touch "$(src_of opus)/opus_buildtype.cmake"
build opus -DOPUS_STACK_PROTECTOR=OFF
build flac -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF -DBUILD_CXXLIBS=OFF \
    -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
# A static FLAC is declared without dllimport only when FLAC__NO_DLL is set.
build libsndfile -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DENABLE_CPACK=OFF -DENABLE_MPEG=OFF \
    -DENABLE_EXTERNAL_LIBS=ON -DINSTALL_MANPAGES=OFF -DBUILD_REGTEST=OFF -DCMAKE_C_FLAGS=-DFLAC__NO_DLL
build libsamplerate -DLIBSAMPLERATE_EXAMPLES=OFF -DLIBSAMPLERATE_INSTALL=ON
build libsoxr -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF
# libsoxr installs no pkg-config file on Windows.
mkdir -p "$prefix/lib/pkgconfig"
sed -e "s|@prefix@|$prefix|" >"$prefix/lib/pkgconfig/soxr.pc" <<'EOF'
prefix=@prefix@
libdir=${prefix}/lib
includedir=${prefix}/include

Name: soxr
Description: High quality, one-dimensional sample-rate conversion library
Version: 0.1.3
Libs: -L${libdir} -lsoxr
Cflags: -I${includedir}
EOF
build freetype -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
    -DFT_REQUIRE_ZLIB=ON
build nlohmann-json3 -DJSON_BuildTests=OFF -DJSON_Install=ON
build googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
# Debian's Google Benchmark reads no version from git: 0.0.0 makes it take the project's.
build benchmark -DGIT_VERSION=0.0.0 -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
    -DBENCHMARK_ENABLE_INSTALL=ON -DBENCHMARK_INSTALL_DOCS=OFF
# FFmpeg is not built: the programs load its DLLs where the player has them,
# declared by the build machine's headers (the same interface everywhere).
if [ ! -f "$(done_mark ffmpeg-headers)" ]; then
    mkdir -p "$prefix/include/ffmpeg"
    for l in libavformat libavcodec libavutil libswresample; do
        cp -r "/usr/include/$(gcc -print-multiarch)/$l" "$prefix/include/ffmpeg/"
    done
    touch "$(done_mark ffmpeg-headers)"
fi
all_done
