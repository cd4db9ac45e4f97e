#!/usr/bin/env bash
# The real program under a window manager (run it through with_wm.sh): every
# dialog with a numeric field is given "1,5" (a decimal comma, as a
# spreadsheet of a comma-decimal locale writes it) in one of its fields and
# its OK pressed. Each must refuse it in a box captioned with the dialog's
# title that names the field and the decimal comma, log the same line, stay
# open, and leave the value as it was (the dialog opened again shows the
# value it showed before). "1,5" was read as 1: a discharge of 1 m3/s, a bed
# level 0, a contour range 0. The dialogs: Set Discharge Values of the
# discharge editor; Define > Coordinates, Geodata > Add/delete geodata points,
# Scale > Scale geodata point colours and Add Block > New - size of the grid
# editor; Scale > Values of the contour map. Their pictures stay in the
# scratch folder. The contour range also refuses a maximum below its minimum.
# Usage: field_refusals.sh <kobru> <scratch folder> <examples folder>.
set -u
kobru=$(realpath "$1")
work=$2
examples=$(realpath "$3")
. "$(dirname "$0")/window_program.sh"
windowTestBegin xdotool import
clipboard=1
python3 -c 'import tkinter' 2>/dev/null || clipboard=0
mkdir -p "$work/case"

# The newest visible window whose name matches $1, waiting at most $2 s (default 20).
windowNamed() {
    local w=""
    for _ in $(seq $((${2:-20} * 10))); do
        w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1)
        [ -n "$w" ] && break
        sleep 0.1
    done
    echo "$w"
}
# The name $1 as a regular expression that matches it alone.
exactly() { printf '^%s$' "$(printf '%s' "$1" | sed 's/[][().*^$+?{}|\\]/\\&/g')"; }
# The visible windows named exactly $1.
windowsNamed() { xdotool search --onlyvisible --name "$(exactly "$1")" 2>/dev/null; }
countNamed() { windowsNamed "$1" | wc -l; }
# A click at the client point ($2, $3) of window $1.
clickAt() {
    xdotool windowactivate --sync "$1" 2>/dev/null
    xdotool mousemove --window "$1" "$2" "$3" click 1
    sleep 0.3
}
# The text of the field at ($2, $3) of window $1 (a field is 15 to 25 pixels
# high: the point is inside it), copied through the clipboard; empty where
# that cannot be. A loaded machine can lose the click or the copy: an empty
# copy is taken once more.
fieldText() {
    [ "$clipboard" = 1 ] || return 0
    local text=""
    for _ in 1 2; do
        clickAt "$1" "$2" "$3"
        xdotool key ctrl+a
        sleep 0.2
        xdotool key ctrl+c
        sleep 0.3
        text=$(timeout 10 python3 -c 'import tkinter; r = tkinter.Tk(); r.withdraw(); print(r.clipboard_get())' 2>/dev/null)
        [ -n "$text" ] && break
        sleep 0.5
    done
    printf '%s\n' "$text"
}
# The dialog named $2 opened again after dialog $1 (window id) was cancelled:
# on a loaded machine the cancelled one can still be on the screen when the
# menu opens the new one, so it waits for it to go first.
reopened() {
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name "$2" 2>/dev/null | grep -q "^$1\$" || break
        sleep 0.1
    done
    windowNamed "$2"
}
# Types $4 into the field at ($2, $3) of window $1, in place of its text.
typeInto() {
    clickAt "$1" "$2" "$3"
    xdotool key ctrl+a
    sleep 0.2
    xdotool type --delay 60 "$4"
    sleep 0.3
}

# The refusal of "1,5" in dialog $1 (window id) titled $2, field $3, after
# its button at ($4, $5) was pressed; picture refusal-$6. Closes the box.
checkRefusal() {
    local dialog=$1 title=$2 field=$3 name=$6 line box
    clickAt "$dialog" "$4" "$5"
    # The log's line, after the clock time as every line a window writes.
    line="$title, field $field: the value \"1,5\" is not a number (a decimal comma: numbers take a decimal point, 1.5)"
    logged() { grep -F "$line" ravavu 2>/dev/null | grep -qE '^Window: [0-9]{2}:[0-9]{2}:[0-9]{2} '; }
    for _ in $(seq 100); do
        logged && break
        sleep 0.1
    done
    logged || fail "$name: the log lacks 'Window: HH:MM:SS $line'"
    # The box is captioned with the dialog's title: two windows of that name.
    for _ in $(seq 100); do
        [ "$(countNamed "$title")" -ge 2 ] && break
        sleep 0.1
    done
    if [ "$(countNamed "$title")" -lt 2 ]; then
        fail "$name: no box refused the value"
    else
        box=$(windowsNamed "$title" | grep -v "^$dialog\$" | tail -1)
        sleep 0.5
        import -window root "$work/refusal-$name.png"
        xdotool windowactivate --sync "$box" 2>/dev/null
        xdotool key Return
        sleep 0.5
    fi
    [ -n "$(windowsNamed "$title" | grep "^$dialog\$")" ] ||
        fail "$name: the dialog closed on a value it refused"
    echo "$name: refused, '$line'"
}

cp "$examples/channel/control" "$examples/channel/koosurf" "$work/case/"
sed -i -e 's/^F 2 .*/F 2 YW/' -e 's/^K 1 .*/K 1 60 100/' "$work/case/control"
if ! start "$work/case"; then
    fail "no main window"
    exit 1
fi
waitLog 'Solution (not )?converged' 120 || fail "the start-up flow did not end"
# The run stopped short of convergence: its box tells the end lines first.
waitLog 'Window: .* Start-up run' 60 || fail "no start-up notice"
box=$(windowNamed '^KOBRU 2wx error$' 20)
if [ -n "$box" ]; then
    xdotool windowactivate --sync "$box" 2>/dev/null
    xdotool key Return
    sleep 0.5
else
    fail "no box for the run that did not converge"
fi

# 1. The discharge editor's Set Discharge Values (Define > first item).
menuItem 1 7
editor=$(windowNamed '^KOBRU 2wx Discharge Editor')
if [ -z "$editor" ]; then
    fail "discharge: no editor"
else
    menuItem 3 1 "$editor"
    dialog=$(windowNamed '^Give data for discharge group')
    if [ -z "$dialog" ]; then
        fail "discharge: no dialog"
    else
        title=$(xdotool getwindowname "$dialog")
        before=$(fieldText "$dialog" 190 52)
        typeInto "$dialog" 190 52 "1,5"
        checkRefusal "$dialog" "$title" "Discharge (m3/s)" 60 218 discharge
        clickAt "$dialog" 204 218  # Cancel
        menuItem 3 1 "$editor"
        again=$(reopened "$dialog" '^Give data for discharge group')
        after=$(fieldText "$again" 190 52)
        [ "$after" = "$before" ] || fail "discharge: the group's discharge changed from '$before' to '$after'"
        echo "discharge: '$before' before, '$after' after"
        clickAt "$again" 204 218
    fi
    menuItem 0 1 "$editor"  # Quit DischargeEditor
fi

# 2. to 5. The grid editor's dialogs.
menuItem 1 6
grid=$(windowNamed '^KOBRU 2wx Grid Editor')
if [ -z "$grid" ]; then
    fail "grid editor: no editor"
else
    # Define > Coordinates: point (2, 2) fetched with Get, then z_bed.
    menuItem 4 1 "$grid"
    dialog=$(windowNamed '^Give coordinates in meters')
    if [ -z "$dialog" ]; then
        fail "coordinates: no dialog"
    else
        typeInto "$dialog" 190 80 "2"
        typeInto "$dialog" 190 120 "2"
        clickAt "$dialog" 40 340  # Get
        before=$(fieldText "$dialog" 190 280)
        typeInto "$dialog" 190 280 "1,5"
        checkRefusal "$dialog" "Give coordinates in meters" "z_bed" 140 340 coordinates
        clickAt "$dialog" 40 340  # Get: the point as it is stored
        after=$(fieldText "$dialog" 190 280)
        [ "$after" = "$before" ] || fail "coordinates: z_bed of (2,2) changed from '$before' to '$after'"
        echo "coordinates: z_bed '$before' before, '$after' after"
        clickAt "$dialog" 240 340  # Cancel
    fi
    # Geodata > Add/delete geodata points: the level of new points.
    menuItem 2 7 "$grid"
    dialog=$(windowNamed '^Give level in meters')
    if [ -z "$dialog" ]; then
        fail "geodata level: no dialog"
    else
        before=$(fieldText "$dialog" 190 82)
        typeInto "$dialog" 190 82 "1,5"
        checkRefusal "$dialog" "Give level in meters" "vertical level" 60 218 geodata-level
        clickAt "$dialog" 204 218
        menuItem 2 7 "$grid"
        again=$(windowNamed '^Give level in meters')
        after=$(fieldText "$again" 190 82)
        [ "$after" = "$before" ] || fail "geodata level: changed from '$before' to '$after'"
        echo "geodata level: '$before' before, '$after' after"
        clickAt "$again" 204 218
        menuItem 2 8 "$grid"  # Stop adding/deleting geodata points
    fi
    # Scale > Scale geodata point colours: the upper limit.
    menuItem 6 7 "$grid"
    dialog=$(windowNamed '^Give grid size \(2D\)')
    if [ -z "$dialog" ]; then
        fail "colour scale: no dialog"
    else
        before=$(fieldText "$dialog" 190 82)
        typeInto "$dialog" 190 82 "1,5"
        checkRefusal "$dialog" "Give grid size (2D)" "Max level" 60 218 colour-scale
        clickAt "$dialog" 204 218
        menuItem 6 7 "$grid"
        again=$(windowNamed '^Give grid size \(2D\)')
        after=$(fieldText "$again" 190 82)
        [ "$after" = "$before" ] || fail "colour scale: the upper limit changed from '$before' to '$after'"
        echo "colour scale: '$before' before, '$after' after"
        clickAt "$again" 204 218
    fi
    # Add Block > New - size: the count of cross-sections; no block is made.
    menuItem 3 1 "$grid"
    dialog=$(windowNamed '^Give grid size \(2D\)')
    if [ -z "$dialog" ]; then
        fail "grid size: no dialog"
    else
        typeInto "$dialog" 190 82 "1,5"
        checkRefusal "$dialog" "Give grid size (2D)" "No. Cross-sections" 60 218 grid-size
        grep -q "Window: .*[Bb]lock [0-9]* made\|Window: New block" ravavu && fail "grid size: a block was made"
        clickAt "$dialog" 204 218
    fi
    menuItem 0 1 "$grid"  # Quit GridEditor
fi

# 6. The contour map's Scale > Values: the upper contour.
menuItem 1 2
contour=$(windowNamed '^KOBRU 2wx contour map')
if [ -z "$contour" ]; then
    fail "contour range: no contour map"
else
    menuItem 2 3 "$contour"
    dialog=$(windowNamed '^Give contours in meters')
    if [ -z "$dialog" ]; then
        fail "contour range: no dialog"
    else
        before=$(fieldText "$dialog" 190 82)
        typeInto "$dialog" 190 82 "1,5"
        checkRefusal "$dialog" "Give contours in meters" "max. contour" 140 170 contour-range
        clickAt "$dialog" 205 218  # Cancel
        menuItem 2 3 "$contour"
        again=$(reopened "$dialog" '^Give contours in meters')
        after=$(fieldText "$again" 190 82)
        [ "$after" = "$before" ] || fail "contour range: the upper contour changed from '$before' to '$after'"
        echo "contour range: '$before' before, '$after' after"
        # A maximum below the minimum: refused in a box, the range kept.
        typeInto "$again" 190 82 "0.5"
        typeInto "$again" 190 122 "2"
        clickAt "$again" 140 170  # Interpolate
        line="Give contours in meters: the maximum (0.5) must lie above the minimum (2); the range stays as it was"
        for _ in $(seq 100); do
            grep -F "$line" ravavu 2>/dev/null | grep -qE '^Window: [0-9]{2}:[0-9]{2}:[0-9]{2} ' && break
            sleep 0.1
        done
        grep -qF "$line" ravavu || fail "contour range: no refusal of a maximum below the minimum in the log"
        for _ in $(seq 100); do
            [ "$(countNamed "Give contours in meters")" -ge 2 ] && break
            sleep 0.1
        done
        box=$(windowsNamed "Give contours in meters" | grep -v "^$again\$" | tail -1)
        if [ -n "$box" ]; then
            import -window root "$work/refusal-contour-range-order.png"
            xdotool windowactivate --sync "$box" 2>/dev/null
            xdotool key Return
            sleep 0.5
        else
            fail "contour range: no box refused a maximum below the minimum"
        fi
        [ -n "$(windowsNamed "Give contours in meters" | grep "^$again\$")" ] ||
            fail "contour range: the dialog closed on a range it refused"
        after=$(fieldText "$again" 190 82)
        [ "$after" = "0.5" ] || echo "contour range: the field shows '$after'"
        clickAt "$again" 205 218  # Cancel
        menuItem 2 3 "$contour"
        again=$(windowNamed '^Give contours in meters')
        after=$(fieldText "$again" 190 82)
        [ "$after" = "$before" ] || fail "contour range: a refused range changed the upper contour to '$after'"
        echo "contour range: maximum 0.5 below minimum 2 refused, the upper contour '$after'"
        clickAt "$again" 205 218
    fi
fi

quitProgram
[ "$failures" = 0 ] && echo "all passed"
exit $((failures > 0))
