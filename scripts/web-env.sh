# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the web build scripts: Emscripten with a cache of the build's
# own (the system's may not be writable), seeded from the system's, and
# Debian's node modules for its tools under any node.
web_root=${web_root:-$PWD/build/web}
export EM_CACHE=$web_root/em-cache
export EM_FROZEN_CACHE=0
export NODE_PATH=/usr/share/nodejs
if [ ! -f "$EM_CACHE/sysroot_install.stamp" ]; then
    system_cache=$(dirname "$(readlink -f "$(command -v emcc)")")/cache
    [ -d "$system_cache" ] || system_cache=/usr/share/emscripten/cache
    mkdir -p "$EM_CACHE"
    if [ -f "$system_cache/sysroot_install.stamp" ]; then
        echo "web: seeding the Emscripten cache from $system_cache" >&2
        cp -a "$system_cache/." "$EM_CACHE/"
        rm -f "$EM_CACHE/cache.lock"
    fi
fi
