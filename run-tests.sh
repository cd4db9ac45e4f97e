#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds KOBRU with its tests and runs them.
# KOBRU_SANITIZE=1 builds into build-asan with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
. ./scripts-common.sh
install_packages g++ cmake make lld libgtest-dev libbenchmark-dev \
    libwxgtk3.2-dev xvfb xauth xdotool x11-apps imagemagick openbox python3-tk python3-vtk9 openfoam
dir=build
flags=(-DCMAKE_BUILD_TYPE=Release)
select=()
if [ "${KOBRU_SANITIZE:-0}" = 1 ]; then
    # The benchmarks are built (and so kept compiling) by the plain pass;
    # the physics checks and the long flume runs (whole flumes to
    # convergence) run in the plain pass only, and are not built here.
    # Nor are the windows: the sanitizers are here for the core, where case
    # files meet array indexes; the window layer and its tests were a sixth
    # of this pass's build and a tenth of its tests, the toolkit's own
    # allocations already keep their leak checks off, and the plain pass
    # runs every window test.
    dir=build-asan
    flags=(-DCMAKE_BUILD_TYPE=Debug -DKOBRU_SANITIZE=ON -DKOBRU_BENCH=OFF -DKOBRU_GUI=OFF)
    select=(-LE "physics|flume")
fi
# Each phase says how long it took, so that a slow build or a slow test shows.
phase() {
    local name=$1 start=$SECONDS
    shift
    "$@" || { echo "== $name failed after $((SECONDS - start)) s"; return 1; }
    echo "== $name: $((SECONDS - start)) s"
}
quiet() { "$@" >/dev/null; }
phase "layer check" tools/check_layers.sh
phase "configure ($dir)" quiet cmake -S . -B "$dir" "${flags[@]}" -DKOBRU_TESTS=ON
# One job more than cores: the cores stay busy while a job reads its files or
# a program links, and on a machine shared with other work the build keeps
# its share of the cores.
phase "build ($dir)" cmake --build "$dir" -j"$(($(nproc) + 1))"
cd "$dir"
phase "tests ($dir)" ctest --output-on-failure -j"$(nproc)" "${select[@]}"
