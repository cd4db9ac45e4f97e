#!/usr/bin/env bash
# The real program under a window manager (run it through with_wm.sh), driven
# by xdotool, on what an engineer who uses only the windows must be able to
# trust:
#  1. the grid editor refuses a drag that would fold a cell or bring the
#     point onto its neighbour: the point stays on the sound side, the notice
#     names the point and the cell, and the grid saved after it has no fold;
#  2. Save result, then Read result reads back what was saved, also with an
#     older 'result' in the folder: the flow after the read, saved again,
#     equals the flow saved first (a filter of the velocities in between);
#  3. a run held at a halt point (a dry reference column) shows a box with
#     the log's advice and kobru_run's status 5; Pause > Go says it cannot
#     go on; Commands > Stop ends it with status 5, as kobru_run ends it.
# Each point leaves its picture in the scratch folder. Usage:
# engineer_points.sh <kobru> <kobru_run> <scratch folder> <examples folder>.
set -u
kobru=$(realpath "$1")
kobru_run=$(realpath "$2")
work=$3
examples=$(realpath "$4")
. "$(dirname "$0")/window_program.sh"
windowTestBegin xdotool import convert

# Window $1 with its frame, as picture $2.
shotOf() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$1")"
    import -window root -crop "$((WIDTH + 20))x$((HEIGHT + 55))+$((X > 10 ? X - 10 : 0))+$((Y > 45 ? Y - 45 : 0))" \
        "$work/$2.png"
}
# The text of the message box $1, copied from its label and read back from
# the clipboard (python3 with tkinter); empty where that cannot be.
boxText() {
    xdotool windowactivate --sync "$1" 2>/dev/null
    xdotool key Tab
    sleep 0.3
    xdotool key ctrl+a
    sleep 0.2
    xdotool key ctrl+c
    sleep 0.3
    timeout 10 python3 -c 'import tkinter; r = tkinter.Tk(); r.withdraw(); print(r.clipboard_get())' 2>/dev/null
}
clipboard=1
python3 -c 'import tkinter' 2>/dev/null || clipboard=0
# A case folder $1 from the sample channel, F 2 with the letters $2, the sed
# expression $3 applied to its control file.
channelCase() {
    mkdir -p "$work/$1"
    cp "$examples/channel/control" "$examples/channel/koosurf" "$work/$1/"
    sed -i -e "s/^F 2 .*/F 2 $2/" ${3:+-e "$3"} "$work/$1/control"
}
# The cell and face records of a text result file $1 (its head holds the
# iteration and the time, which a read does not set).
records() { grep -E '^[CF] ' "$1"; }

# 1. The channel's grid (21 x 6 points, 5 m by 2 m): grid point (10,3) at
#    (45, 4) dragged up past (10,4) at (45, 6).
channelCase fold Y
if start "$work/fold"; then
    waitLog 'Window: .* Start-up run' 90 || fail "fold: the start-up run did not end"
    menuItem 1 6
    g=$(timeout 10 xdotool search --sync --name '^KOBRU 2wx Grid Editor' | head -1)
    if [ -n "$g" ]; then
        # View > View grid cells: every grid line, whose dark box is the grid's extent.
        menuItem 1 4 "$g"
        sleep 1.5
        eval "$(xdotool getwindowgeometry --shell "$g")"
        import -window root "$work/screen.png"
        # The band between the editor's texts and its scale bar.
        top=$((Y + 120))
        box=$(convert "$work/screen.png" -crop "$((WIDTH - 20))x$((HEIGHT - 200))+$((X + 10))+$top" +repage \
            -colorspace Gray -threshold 50% -negate -trim -format '%w %h %X %Y' info: 2>/dev/null)
        read -r bw bh bx by <<<"$box"
        bx=${bx#+}
        by=${by#+}
        if [ -n "$bh" ] && [ "$bw" -gt 200 ]; then
            left=$((X + 10 + bx)) bottom=$((top + by + bh - 1))
            px() { awk -v l="$left" -v w="$bw" -v x="$1" 'BEGIN { printf "%d", l + x / 100 * (w - 1) + 0.5 }'; }
            py() { awk -v b="$bottom" -v h="$bh" -v y="$1" 'BEGIN { printf "%d", b - y / 10 * (h - 1) + 0.5 }'; }
            # Pick (10,3): the left button held a moment, for the editor's poll.
            xdotool mousemove "$(px 45)" "$(py 4)"
            sleep 0.3
            xdotool mousedown 1
            sleep 0.5
            xdotool mouseup 1
            sleep 0.5
            # The right button drags it up in small steps, past y = 6.
            xdotool mousedown 3
            for y in 4.4 4.8 5.2 5.6 6.0 6.4 6.8 7.2; do
                xdotool mousemove "$(px 45)" "$(py "$y")"
                sleep 0.25
            done
            sleep 0.5
            xdotool mouseup 3
            sleep 1
            shotOf "$g" grid-editor-fold-refused
            line=$(grep -E 'Window: .* Grid point \(10,3\) not moved there' ravavu | tail -1)
            case "$line" in
            *"the cell of grid column (10,4) would fold (two of its edges would cross)"*) echo "fold: $line" ;;
            *) fail "fold: no refusal naming (10,3) and its cell: '$line' ($(grep 'Window: ' ravavu | tail -3))" ;;
            esac
            [ "$(grep -c 'Window: .* not moved there' ravavu)" -le 2 ] ||
                fail "fold: the refusal was said again at every poll of the drag"
            # The grid as it stands (File > Save koordina writes koosurf.1):
            # (10,3) moved up, yet below (10,4).
            menuItem 0 9
            commandNotice 'Save koordina' 30 >/dev/null || fail "fold: no notice of Save koordina"
            y103=$(awk '$1 == 10 && $2 == 3 { print $4 }' koosurf.1 2>/dev/null)
            y104=$(awk '$1 == 10 && $2 == 4 { print $4 }' koosurf.1 2>/dev/null)
            echo "fold: grid point (10,3) saved at y = $y103, (10,4) at y = $y104"
            # Not left on its neighbour either: the step of the drag that met
            # (10,4) exactly is refused like a fold (it stayed 2 µm away).
            awk -v a="$y103" -v b="$y104" 'BEGIN { exit !(a != "" && a > 4.5 && a < b - 0.001) }' ||
                fail "fold: (10,3) at y = '$y103' against (10,4) at '$y104': not dragged, folded or on its neighbour"
        else
            fail "fold: the grid's extent was not found in the editor's picture ('$box')"
        fi
        rm -f "$work/screen.png"
    else
        fail "fold: no grid editor"
    fi
    quitProgram
    [ "$rc" = 0 ] || fail "fold: exit status $rc after Quit"
else
    fail "fold: no main window"
    kill -9 "$pid" 2>/dev/null
fi

# 2. An older 'result' of 50 iterations in the folder, the start-up run to
#    convergence: Save result, Filter velocities, Read result, Save result.
channelCase roundtrip YW
channelCase older YWM 's/^K 1 .*/K 1 50 100/'
(cd "$work/older" && "$kobru_run" >/dev/null 2>&1)
cp "$work/older/result.end" "$work/roundtrip/result"
touch -d '-1 hour' "$work/roundtrip/result"
if start "$work/roundtrip"; then
    waitLog 'Window: .* Start-up run' 90 || fail "round trip: the start-up run did not end"
    menuItem 0 5
    commandNotice 'Save result' 30 >/dev/null || fail "round trip: no notice of the first Save result"
    records result.end >"$work/saved-first.txt"
    menuItem 0 12
    commandNotice 'Filter velocities' 30 >/dev/null || fail "round trip: no notice of Filter velocities"
    menuItem 0 6
    notice=$(commandNotice 'Read result' 60) || fail "round trip: no notice of Read result"
    case "$notice" in
    *"Have finished reading 'result.end': 900 cell values (saved by Save result at "*) echo "round trip: $notice" ;;
    *) fail "round trip: Read result did not read what was saved: '$notice'" ;;
    esac
    sleep 1.2
    shotOf "$wid" read-result-saved
    before=$(grep -c 'Window: .* Save result: ' ravavu)
    menuItem 0 5
    for _ in $(seq 300); do
        [ "$(grep -c 'Window: .* Save result: ' ravavu)" -gt "$before" ] && break
        sleep 0.1
    done
    records result.end >"$work/saved-again.txt"
    if [ -s "$work/saved-first.txt" ] && cmp -s "$work/saved-first.txt" "$work/saved-again.txt"; then
        echo "round trip: the flow saved again equals the flow saved ($(wc -l <"$work/saved-first.txt") records)"
    else
        fail "round trip: the flow after Read result differs from the flow saved" \
            "($(diff "$work/saved-first.txt" "$work/saved-again.txt" | grep -c '^<') records differ)"
    fi
    cmp -s "$work/saved-first.txt" <(records result) && fail "round trip: the older 'result' holds the same flow"
    quitProgram
    [ "$rc" = 0 ] || fail "round trip: exit status $rc after Quit"
else
    fail "round trip: no main window"
    kill -9 "$pid" 2>/dev/null
fi

# 3. The reference column dry (F 91 10 3, mid-channel, so that the dry
#    columns stand away from the outflow faces): the bed of its four corners
#    above the water. kobru_run ends the case with 5; the windows hold it
#    with a box.
channelCase halt YW "s/^F 91 .*/F 91 10 3/"
awk '($1 == 9 || $1 == 10) && ($2 == 2 || $2 == 3) { $5 = "2.000000" } { print }' \
    "$examples/channel/koosurf" >"$work/halt/koosurf"
cp -r "$work/halt" "$work/halt-batch"
(cd "$work/halt-batch" && "$kobru_run" >/dev/null 2>&1)
batch=$?
[ "$batch" = 5 ] || fail "halt: kobru_run ends the case with $batch, expected 5"
if start "$work/halt"; then
    b=$(timeout 120 xdotool search --sync --name '^KOBRU 2wx error$' | head -1)
    if [ -n "$b" ]; then
        sleep 1
        shotOf "$b" halt-box
        if [ "$clipboard" = 1 ]; then
            text=$(boxText "$b")
            printf '%s\n' "$text" >"$work/halt-box.txt"
            for part in "held at halt point 11" "Error 1 in Surface update, reference cell 10 3 is dry" \
                "The problem may be solved by using G 6 0 0 X" "Halted at pause point 11: PauseFlag = 11" \
                "kobru_run ends this run with status 5" "Commands > Stop ends it here" "every window closes"; do
                [[ "$text" == *"$part"* ]] || fail "halt: the box lacks '$part': $text"
            done
            echo "halt: $(printf '%s' "$text" | tr '\n' ' ')"
        fi
        xdotool windowactivate --sync "$b" 2>/dev/null
        xdotool key Return
        sleep 0.5
    else
        fail "halt: no box"
    fi
    kill -0 "$pid" 2>/dev/null || fail "halt: the box ended the program"
    sleep 1.2
    shotOf "$wid" halt-panel
    menuItem 3 1
    notice=$(grep -E 'Window: .* Go: ' ravavu | tail -1)
    case "$notice" in
    *"held at halt point 11 on an error and cannot go on"*) echo "halt, Go: $notice" ;;
    *) fail "halt: Pause > Go said '$notice'" ;;
    esac
    menuItem 2 5
    waitExit 30
    [ "$rc" = 5 ] || fail "halt: Commands > Stop ended the program with $rc, expected 5 as kobru_run"
    grep -q '^Halted at pause point 11: ' ravavu || fail "halt: the log has no halt line"
    echo "halt: Stop ended with status $rc"
else
    fail "halt: no main window"
    kill -9 "$pid" 2>/dev/null
fi

if [ "$failures" = 0 ]; then
    echo "engineer points: all passed; pictures in $work"
    exit 0
fi
echo "engineer points: $failures failure(s); pictures in $work"
exit 1
