#!/usr/bin/env bash
# The real program under a window manager (run it through with_wm.sh): the
# grid editor's dialogs and generators that move grid points, each tried on a
# 180-degree bend and on a local widening where it would fold a cell. Each
# must refuse at once, say why (the point and the cell; a generator how many
# cells and where) with the clock time in the log, and leave the grid as it
# was (File > Save koordina writes the grid: it equals the case's koosurf).
# Define > Coordinates also refuses a lateral line outside the grid. A
# generator that folds nothing goes through (Transfinite I on both, Elliptic
# on both, Transfinite J on the widening). Usage: grid_folds.sh <kobru>
# <scratch folder>.
set -u
kobru=$(realpath "$1")
work=$2
. "$(dirname "$0")/window_program.sh"
windowTestBegin xdotool awk

# A 180-degree bend turning right, 30 x 7 columns, radius 10 to 17 m.
bend() {
    mkdir -p "$1"
    awk 'BEGIN { pi = atan2(0, -1); for (i = 1; i <= 31; ++i) for (j = 1; j <= 8; ++j) {
        t = pi * (i - 1) / 30; r = 10 + (j - 1)
        printf "%d %d %f %f %f %f\n", i, j, r * cos(t), -r * sin(t), 0.0, 1.0 } }' >"$1/koosurf"
    printf 'T Bend\nF 2 Y\nG 1 33 10 11 1\nW 1 35.0 2.0 1.0\nF 64 11\nF 314 1 1\n' >"$1/control"
}
# A channel 40 m long, 6 m wide, widening to 12 m between x = 10 and 30 m
# (on both banks), 40 x 6 columns.
widening() {
    mkdir -p "$1"
    awk 'BEGIN { pi = atan2(0, -1); for (i = 1; i <= 41; ++i) for (j = 1; j <= 7; ++j) {
        x = i - 1; w = x > 10 && x < 30 ? 6 + 6 * sin(pi * (x - 10) / 20) : 6
        printf "%d %d %f %f %f %f\n", i, j, x, (j - 1) * w / 6 - (w - 6) / 2, 0.0, 1.0 } }' >"$1/koosurf"
    printf 'T Widening\nF 2 Y\nG 1 43 9 11 1\nW 1 35.0 2.0 1.0\nF 64 11\nF 314 1 1\n' >"$1/control"
}

windowNamed() {
    local w=""
    for _ in $(seq $((${2:-20} * 10))); do
        w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1)
        [ -n "$w" ] && break
        sleep 0.1
    done
    echo "$w"
}
clickAt() {
    xdotool windowactivate --sync "$1" 2>/dev/null
    xdotool mousemove --window "$1" "$2" "$3" click 1
    sleep 0.3
}
typeInto() {
    clickAt "$1" "$2" "$3"
    xdotool key ctrl+a
    sleep 0.2
    xdotool type --delay 40 -- "$4"
    sleep 0.2
}
# Waits at most $2 s for a line of the log that holds the fixed text $1
# after the clock time of a window's line; prints it.
windowLine() {
    for _ in $(seq $((${2:-20} * 10))); do
        line=$(grep -F "$1" ravavu 2>/dev/null | grep -E '^Window: [0-9]{2}:[0-9]{2}:[0-9]{2} ' | tail -1)
        [ -n "$line" ] && { echo "$line"; return 0; }
        sleep 0.1
    done
    return 1
}
# The grid as it stands equals the case's koosurf: File > Save koordina
# writes it to koosurf.1 (x and y of every point, to the millimetre).
gridAsCase() {
    rm -f koosurf.1
    menuItem 0 9
    for _ in $(seq 100); do [ -s koosurf.1 ] && break; sleep 0.1; done
    sleep 0.3
    awk 'NR == FNR { x[$1 " " $2] = $3; y[$1 " " $2] = $4; next }
        ($1 " " $2) in x { ++n; if ((x[$1 " " $2] - $3) ^ 2 + (y[$1 " " $2] - $4) ^ 2 > 1e-6) { print $1, $2; bad = 1 } }
        END { exit bad || n == 0 }' koosurf koosurf.1 >moved.txt
}

# The coordinate dialog: grid point ($2,$3) to ($4, $5) in editor $1 (its
# levels fetched by Get for lateral line $8, default $3); the refusal
# holding $6; the box closed, the dialog cancelled.
coordinatesRefused() {
    local editor=$1 dialog box name=$7
    menuItem 4 1 "$editor"
    dialog=$(windowNamed '^Give coordinates in meters$')
    [ -n "$dialog" ] || { fail "$name: no coordinate dialog"; return; }
    typeInto "$dialog" 190 80 "$2"
    typeInto "$dialog" 190 120 "${8:-$3}"
    clickAt "$dialog" 40 340  # Get
    typeInto "$dialog" 190 120 "$3"
    typeInto "$dialog" 190 160 "$4"
    typeInto "$dialog" 190 200 "$5"
    clickAt "$dialog" 140 340  # OK
    if line=$(windowLine "$6" 20); then
        echo "$name: $line"
    else
        fail "$name: no refusal holding '$6' in the log ($(grep 'Window: ' ravavu | tail -2))"
    fi
    box=""
    for _ in $(seq 50); do
        box=$(xdotool search --onlyvisible --name '^Give coordinates in meters$' 2>/dev/null | grep -v "^$dialog\$" |
            tail -1)
        [ -n "$box" ] && break
        sleep 0.1
    done
    if [ -n "$box" ]; then
        import -window root "$work/$name.png" 2>/dev/null
        xdotool windowactivate --sync "$box" 2>/dev/null
        xdotool key Return
        sleep 0.4
    else
        fail "$name: no box"
    fi
    xdotool search --onlyvisible --name '^Give coordinates in meters$' 2>/dev/null | grep -q "^$dialog\$" ||
        fail "$name: the dialog closed on a point it refused"
    clickAt "$dialog" 240 340  # Cancel
}
# Generator $2 of the Generate menu (its item number $3) in editor $1:
# refused with how many cells and where, or ($4 = applied) gone through, its
# notice "Grid editor: $6 block 1" (default "<what> generated on").
generator() {
    local editor=$1 what=$2 item=$3 want=$4 name=$5 line
    local doneText=${6:-$(tr 'A-Z' 'a-z' <<<"${2:0:1}")${2:1} generated on}
    menuItem 7 "$item" "$editor"
    if [ "$want" = refused ]; then
        if line=$(windowLine "Grid editor: $what not applied to block 1: it would fold " 30); then
            echo "$name: $line"
            [[ "$line" == *" cells, in grid columns i "*"; the grid is as it was" ]] ||
                fail "$name: the refusal does not say where: $line"
        else
            fail "$name: $what was not refused ($(grep 'Window: ' ravavu | tail -2))"
        fi
        sleep 0.5
        import -window root "$work/$name.png" 2>/dev/null
    else
        windowLine "Grid editor: $doneText block 1" 30 >/dev/null ||
            fail "$name: $what did not go through ($(grep 'Window: ' ravavu | tail -2))"
    fi
}

for shape in bend widening; do
    "$shape" "$work/$shape"
    if ! start "$work/$shape"; then
        fail "$shape: no main window"
        kill -9 "$pid" 2>/dev/null
        continue
    fi
    waitLog 'Window: .* Start-up run' 60 || fail "$shape: the start-up run did not end"
    menuItem 1 6
    editor=$(windowNamed '^KOBRU 2wx Grid Editor')
    [ -n "$editor" ] || { fail "$shape: no grid editor"; quitProgram; continue; }
    if [ "$shape" = bend ]; then
        # Grid point (4,5), radius 14 m at 18 degrees, put inside its inner
        # neighbour (4,4) at 13 m: the cells between would fold.
        coordinatesRefused "$editor" 4 5 11.888 -3.863 "Grid point (4,5) not moved there: the cell of grid column (" \
            bend-coordinates
        coordinatesRefused "$editor" 4 99 0 0 "grid point (4,99) (cross-section 4, lateral line 99) lies in no grid block" \
            bend-lateral-line-99 5
        generator "$editor" Sides 1 refused bend-sides
        generator "$editor" "Transfinite J" 4 refused bend-transfinite-j
        generator "$editor" "Transfinite I" 3 applied bend-transfinite-i
        # Fixpoints (1,4) and (31,4) at their own places (OK on an outline
        # point makes it a fixpoint), then the points between moved onto the
        # line between them: straight across the bend.
        for i in 1 31; do
            menuItem 4 1 "$editor"
            dialog=$(windowNamed '^Give coordinates in meters$')
            typeInto "$dialog" 190 80 "$i"
            typeInto "$dialog" 190 120 4
            clickAt "$dialog" 40 340  # Get
            clickAt "$dialog" 140 340  # OK
            sleep 0.3
        done
        menuItem 4 6 "$editor"
        if line=$(windowLine "Grid editor: Add Fixpoints on line not applied to block 1: it would fold " 30); then
            echo "bend-fixpoints-on-line: $line"
        else
            fail "bend-fixpoints-on-line: not refused ($(grep 'Window: ' ravavu | tail -2))"
        fi
    else
        # Grid point (20,4) on the middle line pushed past (20,5).
        coordinatesRefused "$editor" 20 4 19 9.5 "Grid point (20,4) not moved there: the cell of grid column (" \
            widening-coordinates
        generator "$editor" Sides 1 refused widening-sides
        generator "$editor" "Transfinite I" 3 applied widening-transfinite-i
    fi
    if gridAsCase; then
        echo "$shape: the grid saved after the refusals equals the case's koosurf"
    else
        fail "$shape: the grid changed at grid points $(head -5 moved.txt | tr '\n' ' ')"
    fi
    # The generators that fold nothing here go through (they move points,
    # so after the grid was compared).
    [ "$shape" = widening ] && generator "$editor" "Transfinite J" 4 applied widening-transfinite-j
    generator "$editor" Elliptic 2 applied "$shape-elliptic" "elliptic smoothing of"
    quitProgram
    [ "$rc" = 0 ] || fail "$shape: exit status $rc after Quit"
done

if [ "$failures" = 0 ]; then
    echo "grid folds: all passed; pictures in $work"
    exit 0
fi
echo "grid folds: $failures failure(s); pictures in $work"
exit 1
