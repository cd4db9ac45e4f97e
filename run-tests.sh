#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds KOBRU with its tests and runs them.
# KOBRU_SANITIZE=1 builds into build-asan with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
. ./scripts-common.sh
install_packages g++ cmake make libgtest-dev \
    libwxgtk3.2-dev xvfb xauth xdotool x11-apps imagemagick
dir=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${KOBRU_SANITIZE:-0}" = 1 ]; then
    dir=build-asan
    flags=(-DCMAKE_BUILD_TYPE=Debug -DKOBRU_SANITIZE=ON)
fi
cmake -S . -B "$dir" "${flags[@]}" -DKOBRU_TESTS=ON >/dev/null
cmake --build "$dir" -j"$(nproc)"
cd "$dir"
ctest --output-on-failure -j"$(nproc)"
