#!/usr/bin/env bash
# The real program under a window manager (run it through with_wm.sh), driven
# by the keyboard with xdotool, on what the windows tell an engineer:
#  1. an error box advises from the case's own K 3: a relaxation of 1e-40
#     is named as the cause (the diagonal is divided by it) and lowering is
#     not advised;
#     with a usual K 3 the lower values to try (the box's text is copied
#     from the box);
#  1c. a diverged run's box names the log's line of the surface update that
#     moved the surface by metres before it, and advises no lower K 3;
#  2. a sediment run's notice says how the flow of its steps went (the
#     summary and the first step above F 54), that it started from rest,
#     and the sediment books of its steps, as the log's summary lines say;
#     its panel's residual lines, held after a bed change and after the
#     run, are the flow's of the log's last residual line (the panel's
#     text copied with Ctrl+C, and its picture);
#  3. with automatic updates stopped, the run's verdict still shows when the
#     run ends, stamped with the run's end (a later redraw leaves it be);
#  4. the longitudinal profile of a dry line draws no scale bar (it drew
#     "-0.01 meters"), a wet line's does;
#  5. the grid editor opens on the outlines with a line of its own saying
#     where the grid points to pick are shown, gone once they are;
#  6. Read result under F 48 15 names 'resultb', the file it read;
#  7. Read unstruc with only 'unstruc.dry' there names that file.
# Each point leaves its picture in the scratch folder. Usage: window_points.sh
# <kobru> <scratch folder> <examples folder>.
set -u
kobru=$(realpath "$1")
work=$2
examples=$(realpath "$3")
. "$(dirname "$0")/window_program.sh"
windowTestBegin xdotool import convert

# Window $1 with its frame, as picture $2.
shotOf() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$1")"
    import -window root -crop "$((WIDTH + 20))x$((HEIGHT + 55))+$((X > 10 ? X - 10 : 0))+$((Y > 45 ? Y - 45 : 0))" \
        "$work/$2.png"
}
# The share of dark pixels in the rectangle $2 x $3 at ($4, $5) of picture $1
# (the whole screen), 0 to 1.
darkShare() {
    convert "$1" -crop "$2x$3+$4+$5" +repage -colorspace Gray -threshold 50% -negate -format "%[fx:mean]" info:
}
# Is $1 above $2 (decimal numbers)?
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
# The tops of the text lines in the picture $1 (a window's, as shotOf takes
# it), over the band of the main window's panel texts: x from 55 to 255.
textLineTops() {
    local h
    h=$(convert "$1" -format '%h' info:)
    convert "$1" +repage -crop "200x$h+55+0" +repage -colorspace Gray -threshold 50% -negate -filter box \
        -resize "1x$h!" -depth 8 txt:- |
        awk -F'[,:() ]+' 'NR > 1 { dark = $4 > 2; if (dark && !prev) printf "%d ", $2; prev = dark }'
}
# The main window's picture $1: its panel shows the six residual lines, a
# block of six text lines 20 pixels apart after the gap below the iteration
# line (and the progress line), with none at that pitch after them.
residualPicture() {
    sleep 0.5
    shotOf "$wid" "$1"
    local tops
    tops=$(textLineTops "$work/$1.png")
    awk -v tops="$tops" 'BEGIN {
        n = split(tops, t, " ")
        for (k = 2; k + 5 <= n; ++k) {
            if (t[k] - t[k - 1] < 35) continue
            ok = 1
            for (m = k + 1; m <= k + 5; ++m) if (t[m] - t[m - 1] < 18 || t[m] - t[m - 1] > 22) ok = 0
            if (k + 6 <= n && t[k + 6] - t[k + 5] < 25) ok = 0
            if (ok) exit 0
        }
        exit 1
    }' || fail "$1: no block of six residual lines in the picture (text lines at $tops)"
    echo "$1: text lines at $tops"
}
# The text of the message box $1, copied from its label (GTK lets it be
# selected) and read back from the clipboard; empty where that cannot be.
# A busy machine can drop the keys sent before the box takes them: tried
# again with longer pauses, the second time without the Tab (the label may
# hold the focus already; a second Tab would take it to the button).
boxText() {
    local attempt pause text
    for attempt in 1 2 3; do
        pause=$([ "$attempt" = 1 ] && echo 0.3 || echo "$attempt")
        xdotool windowactivate --sync "$1" 2>/dev/null
        [ "$attempt" = 2 ] || xdotool key Tab
        sleep "$pause"
        xdotool key ctrl+a
        sleep "$pause"
        xdotool key ctrl+c
        sleep "$pause"
        text=$(timeout 10 python3 -c 'import tkinter; r = tkinter.Tk(); r.withdraw(); print(r.clipboard_get())' \
            2>/dev/null)
        if [ -n "$text" ]; then
            printf '%s\n' "$text"
            return 0
        fi
    done
}
clipboard=1
python3 -c 'import tkinter' 2>/dev/null || clipboard=0
# A case folder $1 from the example $2, F 2 with the letters $3, the sed
# expression $4 applied to its control file.
exampleCase() {
    mkdir -p "$work/$1"
    cp "$examples/$2"/* "$work/$1/"
    rm -f "$work/$1/README.md"
    sed -i -e "s/^F 2 .*/F 2 $3/" ${4:+-e "$4"} "$work/$1/control"
}

# The box of the start-up run that stopped on an error, with its picture
# box-$1; its text must hold every ';'-separated part of $2 and none of $3.
# Closes it. Sets box.
checkBox() {
    box=$(timeout 90 xdotool search --sync --name '^KOBRU 2wx error$' | head -1)
    if [ -z "$box" ]; then
        fail "$1: no error box"
        return 1
    fi
    sleep 1
    shotOf "$box" "box-$1"
    if [ "$clipboard" = 1 ]; then
        local text part parts
        text=$(boxText "$box")
        printf '%s\n' "$text" >"$work/box-$1.txt"
        [ -n "$text" ] || fail "$1: the box's text could not be read"
        IFS=';' read -ra parts <<<"$2"
        for part in "${parts[@]}"; do
            [[ "$text" == *"$part"* ]] || fail "$1: the box lacks '$part': $text"
        done
        IFS=';' read -ra parts <<<"$3"
        for part in "${parts[@]}"; do
            [[ "$text" == *"$part"* ]] && fail "$1: the box says '$part': $text"
        done
        echo "$1: $(printf '%s' "$text" | tr '\n' ' ')"
    else
        echo "$1: box shown; its text not read (python3 with tkinter reads the clipboard)"
    fi
    xdotool windowactivate --sync "$box" 2>/dev/null
    xdotool key Return
    sleep 0.5
}

# 1. K 3 of 1e-40 overflows the diagonal of the velocities: the box says
#    that the value itself does it and that lowering it will not help.
#    The error comes from a parallel loop, so the program ends after the box.
exampleCase cap-k3-1e-40 channel YW 's/^K 3 .*/K 3 1e-40 1e-40 1e-40 0.3 0.8 0.8/'
if start "$work/cap-k3-1e-40"; then
    if checkBox cap-k3-1e-40 \
        "Error, Cap(;The first value of K 3 is 1e-40: the solver divides the diagonal;out of range by itself;a lower value will not steady this flow;between 0.3 and 0.8" \
        "Lower the relaxation;0.5 in place of;takes as 0.001"; then
        waitExit 30
        [ "$rc" = 21 ] || fail "cap-k3-1e-40: exit status $rc, expected 21"
    else
        kill -9 "$pid" 2>/dev/null
    fi
else
    fail "cap-k3-1e-40: no main window"
    kill -9 "$pid" 2>/dev/null
fi

# 1b. Thirty times the sample's discharge without relaxation (K 3 of 1):
#     the flow of the start-up run diverges within its first iterations, and
#     the box advises lower values of the case's K 3; the program stays open.
exampleCase diverged-k3-one channel YW 's/^F 237 \([12]\) .*/F 237 \1 300/;s/^K 3 .*/K 3 1 1 1 1 1 1/'
if start "$work/diverged-k3-one"; then
    checkBox diverged-k3-one \
        "Solution diverged;The flow diverged at iteration;lower the relaxation of the velocities and the pressure correction (K 3), the velocities from 1 to 0.5 and the pressure correction from 1 to 0.2" \
        "will not help;moved it by"
    kill -0 "$pid" 2>/dev/null || fail "diverged-k3-one: the box ended the program"
    quitProgram
else
    fail "diverged-k3-one: no main window"
    kill -9 "$pid" 2>/dev/null
fi

# 1c. The same discharge under the sample's K 3: the flow converges, the
#     surface update after it moves the surface by metres, and the flow
#     breaks down. The box holds the log's end lines: the cell, and the
#     advice that names that move and advises no lower K 3.
#     The first update after 400 iterations, when the flow of thirty times
#     the discharge has converged.
exampleCase diverged-surface-move channel YW 's/^F 237 \([12]\) .*/F 237 \1 300/;s/^K 1 .*/K 1 10000 400/'
if start "$work/diverged-surface-move"; then
    checkBox diverged-surface-move \
        "Solution diverged;Largest residual is in cell;after the last update of the water surface (iteration 400) moved it by;the surface, not the relaxation, is the likely cause" \
        "lower the relaxation of"
    kill -0 "$pid" 2>/dev/null || fail "diverged-surface-move: the box ended the program"
    quitProgram
else
    fail "diverged-surface-move: no main window"
    kill -9 "$pid" 2>/dev/null
fi

# 4 and 5. The sample channel's grid with its first two rows of grid points
#    raised above the water: profile 2 is dry, profile 3 wet.
exampleCase drystrip channel Y
awk '$2 <= 2 { $5 = "2.000000" } { print }' "$examples/channel/koosurf" >"$work/drystrip/koosurf"
if start "$work/drystrip"; then
    waitLog 'Window: .* Start-up run' 90 || fail "dry strip: the start-up run did not end"
    # 4. The longitudinal profile opens on profile 2; Profile > Next profile.
    menuItem 1 4
    v=$(timeout 10 xdotool search --sync --name '^KOBRU 2wx longitudinal profile' | head -1)
    if [ -n "$v" ]; then
        scaleBand() {  # the band of the two scale bars at the foot of the view
            local X Y WIDTH HEIGHT
            eval "$(xdotool getwindowgeometry --shell "$v")"
            import -window root "$work/screen.png"
            darkShare "$work/screen.png" $((WIDTH / 2 - 10)) 65 $((X + WIDTH / 2 - 5)) $((Y + HEIGHT - 90))
        }
        sleep 1.5
        dry=$(scaleBand)
        shotOf "$v" long-profile-dry-line
        menuItem 6 1 "$v"
        sleep 1.5
        wet=$(scaleBand)
        shotOf "$v" long-profile-wet-line
        echo "profile scale bars: dark share $dry on the dry line, $wet on the wet one"
        above "$dry" 0.001 && fail "profile: the dry line's foot shows a scale bar (dark share $dry)"
        above "$wet" 0.005 || fail "profile: the wet line's foot shows no scale bar (dark share $wet)"
        xdotool windowminimize "$v"
    else
        fail "profile: no window"
    fi
    # 5. Views > GridEditor: the hint's row, then View > View grid cells.
    menuItem 1 6
    g=$(timeout 10 xdotool search --sync --name '^KOBRU 2wx Grid Editor' | head -1)
    if [ -n "$g" ]; then
        hintRow() {  # the left part of the row under the notice line
            local X Y WIDTH HEIGHT
            eval "$(xdotool getwindowgeometry --shell "$g")"
            import -window root "$work/screen.png"
            darkShare "$work/screen.png" 240 26 $((X + 50)) $((Y + 104))
        }
        sleep 1.5
        hinted=$(hintRow)
        shotOf "$g" grid-editor-opened
        menuItem 1 4 "$g"
        sleep 1.5
        shown=$(hintRow)
        shotOf "$g" grid-editor-grid-cells
        echo "grid editor: dark share of the hint's row $hinted at opening, $shown with the grid cells"
        above "$hinted" 0.02 || fail "grid editor: no hint at opening (dark share $hinted)"
        above "$shown" 0.001 && fail "grid editor: the hint stays with the grid cells shown (dark share $shown)"
    else
        fail "grid editor: no window"
    fi
    rm -f "$work/screen.png"
    quitProgram
    [ "$rc" = 0 ] || fail "dry strip: exit status $rc after Quit"
else
    fail "dry strip: no main window"
    kill -9 "$pid" 2>/dev/null
fi

# 6. Results saved raw (F 48 15) go to 'resultb': Read result reads that
#    file and names it, where it said it had read 'result'.
exampleCase rawresult channel Y 's/^F 2 .*/&\nF 48 15/'
if start "$work/rawresult"; then
    waitLog 'Window: .* Start-up run' 90 || fail "raw result: the start-up run did not end"
    menuItem 0 5
    commandNotice 'Save result' 30 >/dev/null || fail "save result: no notice"
    [ -f resultb ] || fail "save result under F 48 15: no 'resultb' ($(ls result* 2>/dev/null | tr '\n' ' '))"
    menuItem 0 6
    sleep 2
    notice=$(grep -E "Window: .* Read result: " ravavu | grep -v ": started$" | tail -1)
    case "$notice" in
    *"Have finished reading 'resultb'"*) echo "read result, raw: $notice" ;;
    *) fail "read result under F 48 15: '$notice'" ;;
    esac
    shotOf "$wid" read-resultb
    # 7. The grid as Save unstruc keeps one with dry columns, 'unstruc.dry'
    #    (saved here as 'unstruc' and renamed: this grid has none): Read
    #    unstruc names the file it looked for and the one that is there.
    menuItem 0 1
    commandNotice 'Save unstruc' 30 >/dev/null || fail "save unstruc: no notice"
    mv unstruc unstruc.dry || fail "save unstruc: no 'unstruc'"
    menuItem 0 2
    sleep 2
    notice=$(grep -E "Window: .* Read unstruc: " ravavu | grep -v ": started$" | tail -1)
    case "$notice" in
    *"no file 'unstruc' in the case folder; 'unstruc.dry' is there"*) echo "read unstruc: $notice" ;;
    *) fail "read unstruc with only 'unstruc.dry': '$notice'" ;;
    esac
    shotOf "$wid" read-unstruc-dry
    quitProgram
    [ "$rc" = 0 ] || fail "raw result: exit status $rc after Quit"
else
    fail "raw result: no main window"
    kill -9 "$pid" 2>/dev/null
fi

# 2 and 3. A sediment run of four steps of the trench from rest, the
#    window's automatic updates stopped while it runs: the notice comes when
#    the run ends, with the time it ended and the flow of its steps; a redraw
#    two seconds later keeps that time.
exampleCase sediment trench Y 's/^K 1 .*/K 1 4 100/'
if start "$work/sediment"; then
    waitLog 'End Unstructure' 90 || fail "sediment: no grid"
    waitLog 'Window: .* Start-up run' 60 || fail "sediment: the start-up run did not end"
    # Held after the first step's bed change (Pause > After bedchange), the
    # updates are stopped during the run; Pause > Go lets it end.
    menuItem 3 5
    menuItem 2 2
    waitLog '^Iter: 1,' 60 || fail "sediment: the run did not start its first step"
    sleep 1
    menuItem 4 5
    grep -q 'Flow of the sediment steps' ravavu && fail "sediment: the run ended before the updates were stopped"
    # Held after the first step's bed change: the residual lines are the
    # flow's of that step as the log prints them, not what the sediment and
    # bed solvers left in their slots.
    if [ "$clipboard" = 1 ]; then
        held=""
        for _ in $(seq 60); do
            held=$(panelText)
            [[ "$held" == *"Held after the bed change"* ]] && break
            sleep 1
        done
        printf '%s\n' "$held" >"$work/sediment-held-panel.txt"
        if [[ "$held" == *"Held after the bed change"* ]]; then
            why=$(panelShowsLoggedResiduals "$held") || fail "sediment, held: the panel's residuals are not the log's: $why"
            echo "sediment, held: $(grep -E '^Iter: [0-9]+, Resid: ' ravavu | tail -1) on the panel as" \
                "$(grep '^Residual' <<<"$held" | tr '\n' ' ')"
            residualPicture sediment-held-panel
        else
            fail "sediment: the panel never said it was held after the bed change: $held"
        fi
    fi
    menuItem 3 1
    ended=""
    for _ in $(seq 1200); do
        if grep -q 'Flow of the sediment steps' ravavu 2>/dev/null; then
            ended=$(date +%s)
            break
        fi
        sleep 0.1
    done
    [ -n "$ended" ] || fail "sediment: the run did not end in 120 s"
    # Without a redraw the old windows never showed it; ten seconds leave
    # room for the run's last files on a loaded machine.
    notice=""
    for _ in $(seq 100); do
        notice=$(noticeOf 'Window: .* Sediments: [^s]')
        [ -n "$notice" ] && break
        sleep 0.1
    done
    shown=$(date +%s)
    # The log's own summary lines, one a line of the notice: the flow of the
    # steps names the last step above F 54, as the log does.
    if [ -z "$notice" ]; then
        fail "sediment: with the updates stopped, no verdict 10 s after the run ended"
    else
        ok=1
        for part in "Sediments: All time steps computed" \
            "Flow of the sediment steps: the flow of " " of 4 steps ended above F 54 (" "the last (step " \
            "Sediment of the steps: the books of all 4 steps closed within " "(F 4's second value "; do
            [[ "$notice" == *"$part"* ]] || { fail "sediment: the notice lacks '$part': '$notice'"; ok=0; }
        done
        [[ "$notice" == *"the first step"* ]] && fail "sediment: the notice names the first step: '$notice'"
        logged=$(grep -F 'Flow of the sediment steps: the flow of ' ravavu | grep -v '^Window: ' | tail -1)
        [[ "$notice" == *"$logged"* ]] || fail "sediment: the notice's flow line is not the log's '$logged'"
        [ "$ok" = 1 ] && echo "sediment: $(tr '\n' ' ' <<<"$notice")"
    fi
    sleep 1
    shotOf "$wid" sediment-notice-updates-stopped
    if [ -n "$notice" ] && [ -n "$ended" ]; then
        # The stamp names a second between the run's last log line and the
        # notice's showing.
        stamp=$(head -1 <<<"$notice" | sed -E 's/^Window: ([0-9:]{8}) .*/\1/')
        ok=0
        for t in $(seq $((ended - 2)) "$shown"); do
            [ "$(date -d "@$t" +%H:%M:%S)" = "$stamp" ] && ok=1
        done
        [ "$ok" = 1 ] || fail "sediment: the notice is stamped $stamp, the run ended at $(date -d "@$ended" +%H:%M:%S)"
        sleep 2
        xdotool windowactivate --sync "$wid" 2>/dev/null
        xdotool key u
        sleep 1
        last=$(noticeOf '^Window: [0-9]')
        [ "$last" = "$notice" ] || fail "sediment: a redraw changed the notice to '$last'"
    fi
    # After the run, the residual lines are the flow's of its last step.
    if [ "$clipboard" = 1 ]; then
        ended=$(panelText)
        printf '%s\n' "$ended" >"$work/sediment-ended-panel.txt"
        why=$(panelShowsLoggedResiduals "$ended") || fail "sediment, ended: the panel's residuals are not the log's: $why"
        residualPicture sediment-ended-panel
    fi
    quitProgram
    [ "$rc" = 0 ] || fail "sediment: exit status $rc after Quit"
else
    fail "sediment: no main window"
    kill -9 "$pid" 2>/dev/null
fi

# 2b. A sediment start-up run whose letter R finds no result: its notice
#     holds the three summary lines of the log, from rest, the flow and the
#     sediment of its steps.
exampleCase sediment-from-rest trench YRS 's/^K 1 .*/K 1 2 100/'
if start "$work/sediment-from-rest"; then
    waitLog 'Window: .* Start-up run' 120 || fail "sediment from rest: the start-up run did not end"
    notice=$(noticeOf 'Window: .* Start-up run')
    # The start from rest, the sediment books and the flow of the steps as
    # the log says them, one a line of the notice.
    for line in "Flow of the sediment steps: started from rest" "Sediment of the steps: " \
        "Flow of the sediment steps: the flow of "; do
        logged=$(grep -F "$line" ravavu | grep -v '^Window: ' | tail -1)
        [ -n "$logged" ] || fail "sediment from rest: the log has no line '$line'"
        grep -qxF "$logged" <<<"$notice" || fail "sediment from rest: the notice lacks '$logged': '$notice'"
    done
    echo "sediment from rest: $(tr '\n' ' ' <<<"$notice")"
    sleep 1.2
    shotOf "$wid" sediment-from-rest-notice
    if [ "$clipboard" = 1 ]; then
        panel=$(panelText)
        printf '%s\n' "$panel" >"$work/sediment-from-rest-panel.txt"
        why=$(panelShowsLoggedResiduals "$panel") ||
            fail "sediment from rest: the panel's residuals are not the log's: $why"
    fi
    quitProgram
else
    fail "sediment from rest: no main window"
    kill -9 "$pid" 2>/dev/null
fi

if [ "$failures" = 0 ]; then
    echo "window points: all passed; pictures in $work"
    exit 0
fi
echo "window points: $failures failure(s); pictures in $work"
exit 1
