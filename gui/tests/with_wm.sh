#!/usr/bin/env bash
# Runs a command on the current X display under a small window manager
# (openbox), which gives windows the focus and activation the keyboard tests
# need; without openbox the command runs alone. Usage: with_wm.sh <command...>
set -u
wm=""
if command -v openbox >/dev/null; then
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    # The manager marks the root window once it is up (xprop, when there).
    if command -v xprop >/dev/null; then
        for _ in $(seq 50); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
            sleep 0.1
        done
    else
        sleep 1
    fi
fi
"$@"
rc=$?
if [ -n "$wm" ]; then
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
fi
exit $rc
