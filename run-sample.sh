#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds KOBRU and runs the sample case
# examples/channel in a scratch copy (build/sample-run); prints its log.
set -euo pipefail
cd "$(dirname "$0")"
. ./scripts-common.sh
install_packages g++ cmake make
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target kobru_run
rm -rf build/sample-run
cp -r examples/channel build/sample-run
cd build/sample-run
../kobru_run
echo "---- ravavu (log of the run) ----"
cat ravavu
