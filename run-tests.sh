#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds KOBRU with its tests and runs them.
# KOBRU_SANITIZE=1 builds into build-asan with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
. ./scripts-common.sh
install_packages g++ cmake make libgtest-dev libbenchmark-dev \
    libwxgtk3.2-dev xvfb xauth xdotool x11-apps imagemagick openbox python3-vtk9 openfoam
dir=build
flags=(-DCMAKE_BUILD_TYPE=Release)
select=()
if [ "${KOBRU_SANITIZE:-0}" = 1 ]; then
    # The benchmarks are built (and so kept compiling) by the plain pass;
    # the physics checks (whole flumes to convergence) run in the plain pass
    # only, where each takes well under a minute.
    dir=build-asan
    flags=(-DCMAKE_BUILD_TYPE=Debug -DKOBRU_SANITIZE=ON -DKOBRU_BENCH=OFF)
    select=(-LE physics)
fi
cmake -S . -B "$dir" "${flags[@]}" -DKOBRU_TESTS=ON >/dev/null
cmake --build "$dir" -j"$(nproc)"
cd "$dir"
ctest --output-on-failure -j"$(nproc)" "${select[@]}"
