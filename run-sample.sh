#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds KOBRU and runs the sample case
# examples/channel in a scratch copy (build/sample-run); prints its log.
# With --window it opens the case in the windowed program kobru instead: the
# run letters without X (which ends the program), so the windows stay open.
set -euo pipefail
cd "$(dirname "$0")"
. ./scripts-common.sh
window=0
[ "${1:-}" = "--window" ] && window=1
if [ "$window" = 1 ]; then
    install_packages g++ cmake make libwxgtk3.2-dev
else
    install_packages g++ cmake make
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
rm -rf build/sample-run
cp -r examples/channel build/sample-run
if [ "$window" = 1 ]; then
    cmake --build build -j"$(nproc)" --target kobru
    cd build/sample-run
    sed -i 's/^F 2 \([A-Z]*\)X/F 2 \1/' control
    echo "Opening the sample in kobru (folder build/sample-run); File > Quit ends it."
    exec ../gui/kobru
fi
cmake --build build -j"$(nproc)" --target kobru_run
cd build/sample-run
../kobru_run
echo "---- ravavu (log of the run) ----"
cat ravavu
