# Shared by the window scripts (smoke.sh, run_control.sh, startup_verdict.sh,
# window_points.sh, engineer_points.sh, run_table.sh, grid_folds.sh,
# field_refusals.sh): their common start, starting the real program in a case
# folder, driving its menus, waiting for it to end, and reading its panel
# back. Needs $kobru and $work.

# The start of every window script: the tools it needs (a missing one skips
# the test, status 77), a fresh work folder $work made absolute, and the
# failure count that fail() adds to.
windowTestBegin() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
    done
    rm -rf "$work"
    mkdir -p "$work"
    work=$(realpath "$work")
    failures=0
}
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Starts the program in folder $1; sets pid and wid. The wait is long because
# on a loaded machine (CI, tests side by side) the window can take half a minute.
start() {
    cd "$1" || exit 1
    OMP_WAIT_POLICY=passive "$kobru" >stdout.txt 2>stderr.txt &
    pid=$!
    # A search walks every window; one that closes under it (the program
    # before this one going away) ends xdotool with BadWindow, so it searches
    # again until the deadline.
    wid=""
    local deadline=$((SECONDS + 90))
    while [ -z "$wid" ] && [ "$SECONDS" -lt "$deadline" ] && kill -0 "$pid" 2>/dev/null; do
        wid=$(timeout $((deadline - SECONDS)) xdotool search --sync --name '^KOBRU 2wx main window case' 2>/dev/null |
            head -1)
        [ -n "$wid" ] || sleep 0.5
    done
    [ -n "$wid" ]
}

# Waits at most $1 s (default 30) for the program to end; sets rc.
waitExit() {
    for _ in $(seq $((${1:-30} * 10))); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid"
        fail "program did not end"
    fi
    wait "$pid"
    rc=$?
}

# Waits at most $2 s (default 60) for the log of the current folder to hold
# the extended regular expression $1.
waitLog() {
    for _ in $(seq $((${2:-60} * 10))); do
        grep -qE "$1" ravavu 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# Gives window $1 the keyboard: on a loaded machine an activation can time
# out and the keys that follow go to no window, so it is asked again until
# the window manager names it the active window (at most about 10 s).
focusWindow() {
    for _ in 1 2 3 4 5; do
        timeout 5 xdotool windowactivate --sync "$1" 2>/dev/null
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && return 0
        sleep 1
    done
    return 1
}

# The menu $1 places right of File (F10 opens File), its item $2 (1-based); Return.
# In the main window, or in the window $3 (a view or an editor has menus of its own).
menuItem() {
    focusWindow "${3:-$wid}"
    xdotool key F10
    sleep 0.5
    for _ in $(seq "$1"); do xdotool key Right; sleep 0.2; done
    for _ in $(seq "$2"); do xdotool key Down; sleep 0.1; done
    xdotool key Return
    sleep 0.5
}

# File > Quit, then the wait for the end.
quitProgram() {
    menuItem 0 17
    waitExit
}

# The last notice of the command $1 that tells how it ended (a command in a
# thread of its own says first that it started); waits at most $2 s.
commandNotice() {
    for _ in $(seq $((${2:-60} * 10))); do
        line=$(grep -E "Window: .* $1: " ravavu 2>/dev/null | grep -v ": started$" | tail -1)
        [ -n "$line" ] && { echo "$line"; return 0; }
        sleep 0.1
    done
    return 1
}

# The main window's panel as its Ctrl+C copies it (every line whole), read
# back from the clipboard with python3's tkinter; empty where that cannot be.
panelText() {
    focusWindow "$wid"
    sleep 0.3
    xdotool key ctrl+c
    sleep 0.5
    timeout 10 python3 -c 'import tkinter; r = tkinter.Tk(); r.withdraw(); print(r.clipboard_get())' 2>/dev/null
}

# Whether the panel text $1 shows as its six residual lines the flow's
# residuals of the log's last "Iter: N, Resid: ..." line, as "%lf" prints
# them; prints the pairs that differ (or what is missing) when not.
panelShowsLoggedResiduals() {
    local logged
    logged=$(grep -E '^Iter: [0-9]+, Resid: ' ravavu 2>/dev/null | tail -1)
    if [ -z "$logged" ]; then
        echo "the log has no residual line"
        return 1
    fi
    awk -v logged="$logged" '
        BEGIN { n = split(logged, f, " "); for (k = 1; k <= 6; ++k) want[k] = f[n - 6 + k] }
        /^Residual (x-direction|y-direction|z-direction|pressure|k|epsilon): / { shown[++m] = $NF }
        END {
            if (m != 6) { printf "the panel shows %d residual lines, not 6\n", m; exit 1 }
            bad = 0
            for (k = 1; k <= 6; ++k) {
                d = shown[k] - want[k]
                if (d < 0) d = -d
                if (d > 5.01e-7) { printf "residual %d: panel %s, log %s; ", k, shown[k], want[k]; bad = 1 }
            }
            if (bad) { printf "(log: %s)\n", logged; exit 1 }
        }' <<<"$1"
}

# The clipboard can be read back (python3 with tkinter).
clipboardReadable() { python3 -c 'import tkinter' 2>/dev/null; }

# The last notice of the log whose first line matches the extended regular
# expression $1 (a run's end is one log line a line of its notice: the first
# "Window: HH:MM:SS ...", the others "Window:   ..."), its lines joined by
# line breaks, the first with its "Window: " head.
noticeOf() {
    awk -v re="$1" '$0 ~ re { n = $0; keep = 1; next }
        keep && /^Window:   / { n = n "\n" substr($0, 11); next } { keep = 0 } END { print n }' ravavu 2>/dev/null
}
