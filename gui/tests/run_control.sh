#!/usr/bin/env bash
# The real program under a window manager (run it through with_wm.sh), driven
# by the keyboard with xdotool: a failing start-up shows its reason in a box
# and ends with its status once the box is closed; File > Read alldata without
# the file says so; Commands > Stop ends a held water-flow run and a held
# sediment run with the files of a normal end and the log line (its panel then
# shows the log's last residuals); the Pause menu
# shows the armed pause; the discharge editor its current group. The pictures
# of these states stay in the scratch
# folder (the test's artefacts). Usage: run_control.sh <kobru binary>
# <scratch folder> <examples folder>.
set -u
kobru=$(realpath "$1")
work=$2
examples=$(realpath "$3")
. "$(dirname "$0")/window_program.sh"
windowTestBegin xdotool import
shot() { import -window root "$work/$1.png"; }
# A case folder from an example with the grid only in F 2.
gridCase() {
    mkdir -p "$work/$2"
    cp "$examples/$1/control" "$examples/$1/koosurf" "$work/$2/"
    [ -f "$examples/$1/cyclic" ] && cp "$examples/$1/cyclic" "$examples/$1/inspace" "$work/$2/"
    sed -i 's/^F 2 .*/F 2 Y/' "$work/$2/control"
}

# 1. A data set the reader refuses: a box with the reason, and the program
#    ends only when it is closed, with the start-up's status.
mkdir "$work/badcontrol"
printf 'T bad\nK 1 100 iterations 100\n' >"$work/badcontrol/control"
cd "$work/badcontrol" || exit 1
"$kobru" >stdout.txt 2>stderr.txt &
pid=$!
box=$(timeout 90 xdotool search --sync --name '^KOBRU 2wx error$' | head -1)
if [ -n "$box" ]; then
    sleep 1
    shot startup-error-box
    kill -0 "$pid" 2>/dev/null || fail "start-up: the program ended while its box was up"
    xdotool windowactivate --sync "$box" 2>/dev/null
    xdotool key Return
    waitExit
    [ "$rc" != 0 ] || fail "start-up: exit status 0 after an error"
    echo "start-up error: the box showed, exit status $rc"
else
    fail "start-up: no error box"
    kill -9 "$pid" 2>/dev/null
fi

# 2. File > Read alldata without the file: the window says so.
gridCase channel flow
if start "$work/flow"; then
    waitLog 'End Unstructure' 90 || waitLog 'Initial run' 30
    menuItem 0 4
    waitLog 'Window: .* Read alldata: Error' 30 || fail "Read alldata: no error in the window's notice: $(grep 'Read alldata' ravavu)"
    grep -q 'Read alldata: Have read' ravavu && fail "Read alldata: success said without the file"
    sleep 1
    shot read-alldata-missing

    # 3. A flow run held before the corrections at its first iteration: the
    #    Pause menu shows the check mark, the panel the limit; Stop ends it.
    menuItem 3 2
    menuItem 2 1
    sleep 3
    shot flow-held-progress
    xdotool windowactivate --sync "$wid" 2>/dev/null
    xdotool key F10
    sleep 0.5
    for _ in 1 2 3; do xdotool key Right; sleep 0.2; done
    sleep 0.5
    shot pause-menu-checked
    xdotool key Escape
    sleep 0.3
    xdotool key Escape
    # A second run is refused; the notice stays.
    menuItem 2 1
    sleep 1.2
    shot refusal-a-second-later
    grep -q 'Window: .* Water flow: refused, another computation is running' ravavu \
        || fail "no refusal of a second water-flow run"
    rm -f result.end
    menuItem 2 5
    waitLog 'Run stopped by the user at iteration' 60 || fail "flow: no stop line in the log"
    for _ in $(seq 100); do [ -f result.end ] && break; sleep 0.1; done
    [ -f result.end ] || fail "flow: no result.end after Stop"
    sleep 2
    shot flow-stopped
    grep -q 'Window: .* Water flow: Run stopped by the user' ravavu || fail "flow: the verdict does not say stopped"
    # The discharge editor names the current group and its discharge (a picture only).
    menuItem 1 7
    timeout 10 xdotool search --sync --onlyvisible --name '^KOBRU 2wx Discharge Editor' >/dev/null \
        || fail "no discharge editor"
    sleep 1
    shot discharge-editor-group-line
    quitProgram
    [ "$rc" = 0 ] || fail "flow: exit status $rc after Quit"
else
    fail "no main window for the flow case"
    kill -9 "$pid" 2>/dev/null
fi

# 4. A sediment run held before its first bed change; Stop ends it with the
#    files of a normal end (con2res, the result files) and the log line.
gridCase trench sediment
if start "$work/sediment"; then
    waitLog 'End Unstructure' 90 || waitLog 'Initial run' 30
    menuItem 3 4
    menuItem 2 2
    sleep 5
    shot sediment-held-progress
    rm -f con2res result.end
    menuItem 2 5
    waitLog 'Run stopped by the user at iteration' 120 || fail "sediment: no stop line in the log"
    waitLog 'Have written con2res file' 60 || fail "sediment: con2res not written"
    for _ in $(seq 100); do [ -f result.end ] && break; sleep 0.1; done
    [ -f result.end ] || fail "sediment: no result.end after Stop"
    sleep 2
    shot sediment-stopped
    grep -q 'Window: .* Sediments: Run stopped by the user' ravavu || fail "sediment: the verdict does not say stopped"
    # After a Stop too, the notice says how the flow of the steps went: its
    # lines (one log line a line of it) after the stop's.
    notice=$(awk '/^Window: .* Sediments: Run stopped by the user/ { n = $0; keep = 1; next }
        keep && /^Window:   / { n = n " " substr($0, 11); next } { keep = 0 } END { print n }' ravavu)
    case "$notice" in
    *"Flow of the sediment steps: "*) echo "sediment stopped: $notice" ;;
    *) fail "sediment: the notice after Stop lacks the flow of the steps: '$notice'" ;;
    esac
    # After the Stop the panel's residual lines are the flow's of the log's
    # last residual line (the panel's text as Ctrl+C copies it).
    if clipboardReadable; then
        panel=$(panelText)
        printf '%s\n' "$panel" >"$work/sediment-stopped-panel.txt"
        why=$(panelShowsLoggedResiduals "$panel") ||
            fail "sediment: after Stop the panel's residuals are not the log's: $why"
        echo "sediment stopped, panel: $(grep '^Residual' <<<"$panel" | tr '\n' ' ')"
    fi
    quitProgram
    [ "$rc" = 0 ] || fail "sediment: exit status $rc after Quit"
else
    fail "no main window for the sediment case"
    kill -9 "$pid" 2>/dev/null
fi

if [ "$failures" = 0 ]; then
    echo "run control: all passed; pictures in $work"
    exit 0
fi
echo "run control: $failures failure(s); pictures in $work"
exit 1
