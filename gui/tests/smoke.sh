#!/usr/bin/env bash
# End-to-end check of the windowed program under Xvfb (no window manager):
# scratch case folders, the window found and driven with xdotool, the screen
# probed in screenshots. Usage: smoke.sh <kobru binary> <scratch folder>.
# Screenshots of a failed run stay in the scratch folder.
set -u
kobru=$1
work=$2
for tool in xdotool xwd convert; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
shot() { xwd -root -silent | convert xwd:- "$1"; }

# The screen position of window $1 (no window manager: its outer corner) in wx, wy.
windowAt() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    wx=$X
    wy=$Y
}
# Share of dark pixels (0..1) in a screen rectangle WxH+X+Y.
darkShare() { convert "$1" -crop "$2" +repage -colorspace Gray -threshold 50% -format '%[fx:1-mean]' info:; }

. "$(dirname "$0")/window_program.sh"

# File menu by its mnemonic, then Quit by its mnemonic.
quitByMenu() {
    xdotool windowfocus --sync "$wid"
    xdotool key alt+f
    sleep 1
    xdotool key q
    waitExit 20
}

# Help > About (the Help menu has no mnemonic: F10 opens File, Left wraps to
# Help); the modal box must appear and close on Return.
aboutByMenu() {
    xdotool windowfocus --sync "$wid"
    xdotool key F10
    sleep 0.5
    xdotool key Left
    sleep 0.5
    xdotool key Down
    sleep 0.3
    xdotool key Return
    box=$(timeout 10 xdotool search --sync --name '^KOBRU 2$' | head -1)
    if [ -z "$box" ]; then
        fail "no About box"
        xdotool key Escape
        return
    fi
    xdotool windowfocus --sync "$box" 2>/dev/null
    xdotool key Return
    for _ in $(seq 50); do
        [ -z "$(xdotool search --name '^KOBRU 2$')" ] && break
        sleep 0.1
    done
    [ -z "$(xdotool search --name '^KOBRU 2$')" ] || fail "the About box stays after Return"
    kill -0 "$pid" 2>/dev/null || fail "About ended the program"
}

# 1. Empty folder: "control" is created, the caption carries the message,
#    the panel is drawn, the key u, Help > About and File > Quit work.
mkdir "$work/empty"
if start "$work/empty"; then
    caption=$(xdotool getwindowname "$wid")
    [ "$caption" = "KOBRU 2wx main window case Have not found file 'control' " ] || fail "caption '$caption'"
    [ "$(od -An -c control | tr -s ' ')" = "$(printf 'no values given\n' | od -An -c | tr -s ' ')" ] \
        || fail "control holds '$(cat control)'"
    sleep 1
    shot "$work/empty.png"
    # Text lines of the panel (client x >= 40, below the menu bar).
    share=$(darkShare "$work/empty.png" 500x250+140+140)
    awk -v s="$share" 'BEGIN { exit !(s > 0.005 && s < 0.3) }' || fail "panel not drawn (dark share $share)"
    xdotool windowfocus --sync "$wid"
    xdotool key u
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || fail "key u ended the program"
    aboutByMenu
    quitByMenu
    [ "$rc" = 0 ] || fail "exit code $rc after Quit"
else
    fail "no main window in an empty folder"
    kill -9 "$pid" 2>/dev/null
fi

# 2. A title line: the caption takes the word after T, the reader the line.
mkdir "$work/title"
printf 'T Weir study 3\n' >"$work/title/control"
if start "$work/title"; then
    caption=$(xdotool getwindowname "$wid")
    [ "$caption" = "KOBRU 2wx main window case Weir" ] || fail "caption '$caption'"
    for _ in $(seq 50); do grep -q 'Weir study 3' ravavu 2>/dev/null && break; sleep 0.1; done
    grep -qx ' Weir study 3 ' ravavu || fail "the reader's title line is not in the log"
    quitByMenu
    [ "$rc" = 0 ] || fail "exit code $rc after Quit"
else
    fail "no main window with a title line"
    kill -9 "$pid" 2>/dev/null
fi

# 3. A folder where nothing can be created, also one that holds a log the
#    program could write but no "control" and no room for one: nothing can
#    be computed or kept there, so the program says so on stderr and in its
#    error box before anything runs, and ends with 6 once the box is closed;
#    the log there stays as it was. Permissions do not bind root.
if [ "$(id -u)" != 0 ]; then
    unwritable() {
        local name=$1 folder=$2
        cd "$folder" || return
        "$kobru" >"$work/$name.out" 2>&1 &
        pid=$!
        b=$(timeout 60 xdotool search --sync --name '^KOBRU 2wx error$' | head -1)
        if [ -n "$b" ]; then
            sleep 1
            xdotool windowfocus --sync "$b" 2>/dev/null
            xdotool key Return
        else
            fail "$name: no box"
        fi
        waitExit 20
        [ "$rc" = 6 ] || fail "$name: exit code $rc, expected 6"
        grep -q "Error: cannot write in the case folder '$folder': " "$work/$name.out" ||
            fail "$name: stderr lacks the reason: $(cat "$work/$name.out")"
        echo "$name: status $rc, $(head -1 "$work/$name.out")"
    }
    mkdir "$work/locked"
    chmod 555 "$work/locked"
    unwritable "locked folder" "$work/locked"
    [ -z "$(ls -A "$work/locked")" ] || fail "locked folder: the program left $(ls -A "$work/locked")"
    mkdir "$work/nocontrol"
    : >"$work/nocontrol/ravavu"
    chmod 555 "$work/nocontrol"
    unwritable "no control" "$work/nocontrol"
    [ -s "$work/nocontrol/ravavu" ] && fail "no control: the program wrote into the log it could not keep"
    chmod 755 "$work/locked" "$work/nocontrol"
else
    echo "skipped: unwritable folders (running as root)"
fi

# 4. A comma-decimal locale in the environment: the files still get '.'.
#    Built from the locale sources when none is installed.
comma=$(locale -a 2>/dev/null | grep -iE '^(de_DE|fr_FR|nb_NO)\.utf-?8$' | head -1)
if [ -z "$comma" ] && command -v localedef >/dev/null && [ -d /usr/share/i18n/locales ]; then
    localedef -i de_DE -f UTF-8 "$work/locales/de_DE.UTF-8" >/dev/null 2>&1
    if [ -d "$work/locales/de_DE.UTF-8" ]; then
        comma=de_DE.UTF-8
        export LOCPATH="$work/locales"
    fi
fi
if [ -n "$comma" ]; then
    mkdir "$work/locale"
    if LC_ALL=$comma start "$work/locale"; then
        for _ in $(seq 50); do grep -q 'Mbytes' ravavu 2>/dev/null && break; sleep 0.1; done
        grep -E 'Have allocated +[0-9]+\.[0-9]+ Mbytes' ravavu >/dev/null || fail "locale $comma: no '.' in the log"
        quitByMenu
        [ "$rc" = 0 ] || fail "locale $comma: exit code $rc after Quit"
    else
        fail "no main window under $comma"
        kill -9 "$pid" 2>/dev/null
    fi
else
    echo "skipped: no comma-decimal locale available"
fi

# 5. A grid in memory: the Views items open a plan view, a longitudinal
#    profile and a cross-section, which draw their pictures and close by their
#    own File > Quit while the main window stays.
mkdir "$work/views"
printf 'T Weir\nF 2 Y\nG 1 13 8 11 1\nW 1 50 1.0 1.0\nF 65 1000 2000 2000 10 10\n' >"$work/views/control"
for i in $(seq 1 11); do
    for j in $(seq 1 6); do
        printf '%d %d %d %d 0.0 1.0\n' "$i" "$j" $((10 * (i - 1))) $((2 * (j - 1)))
    done
done >"$work/views/koosurf"
# Opens the Views item $2 places below the first (Down presses) until its
# window, named by pattern $1, appears (the grid is built by the start-up run
# meanwhile); sets view.
openView() {
    view=""
    for _ in $(seq 20); do
        xdotool windowfocus --sync "$wid"
        xdotool key alt+v
        sleep 0.5
        for _ in $(seq "$2"); do xdotool key Down; sleep 0.1; done
        xdotool key Return
        view=$(timeout 2 xdotool search --sync --name "$1" | head -1)
        [ -n "$view" ] && return 0
    done
    return 1
}
# F10 opens File (no mnemonic); Up wraps to its last item, "&Quit". Waits for
# the window named by pattern $1 to go.
quitView() {
    xdotool windowfocus --sync "$view"
    xdotool key F10
    sleep 0.5
    xdotool key Up
    sleep 0.3
    xdotool key Return
    for _ in $(seq 50); do
        [ -z "$(xdotool search --name "$1")" ] && break
        sleep 0.1
    done
    [ -z "$(xdotool search --name "$1")" ] || fail "view '$1' stays after its Quit"
    kill -0 "$pid" 2>/dev/null || fail "the Quit of view '$1' ended the program"
}
if start "$work/views"; then
    if openView '^KOBRU 2wx plan view vectors case .*Weir.*, win 0$' 0; then
        sleep 1
        shot "$work/views.png"
        eval "$(xdotool getwindowgeometry --shell "$view")"
        # The scale bar's line and ticks near the bottom of the client area.
        share=$(darkShare "$work/views.png" "$((WIDTH / 3))x16+$((X + 220))+$((Y + HEIGHT - 58))")
        awk -v s="$share" 'BEGIN { exit !(s > 0.01) }' || fail "plan view: no scale bar (dark share $share)"
        quitView '^KOBRU 2wx plan view'
    else
        fail "no plan view window"
    fi
    # The longitudinal profile (fourth item) and the cross-section (fifth):
    # the grid lines and bed of the first, the pressure fill of the second.
    if openView '^KOBRU 2wx longitudinal profile window 0 case ' 3; then
        sleep 1
        eval "$(xdotool getwindowgeometry --shell "$view")"
        shot "$work/long.png"
        share=$(darkShare "$work/long.png" "$((WIDTH / 3))x12+$((X + WIDTH / 2))+$((Y + HEIGHT - 26))")
        awk -v s="$share" 'BEGIN { exit !(s > 0.01) }' || fail "profile: no scale bar (dark share $share)"
        quitView '^KOBRU 2wx longitudinal profile'
    else
        fail "no longitudinal profile window"
    fi
    if openView '^KOBRU 2wx profile window 0 case ' 4; then
        sleep 1
        eval "$(xdotool getwindowgeometry --shell "$view")"
        shot "$work/cross.png"
        # The channel, fitted between the texts and the scale bar: its grid
        # lines about the middle of the window.
        share=$(darkShare "$work/cross.png" "$((WIDTH - 40))x80+$((X + 20))+$((Y + HEIGHT / 2 - 30))")
        awk -v s="$share" 'BEGIN { exit !(s > 0.01) }' || fail "cross-section: nothing drawn (dark share $share)"
        quitView '^KOBRU 2wx profile window'
    else
        fail "no cross-section window"
    fi
    # The second item, a contour map: legend and scale bar near the bottom of
    # its client area.
    if openView '^KOBRU 2wx contour map case .*Weir.*, win 0$' 1; then
        sleep 1
        shot "$work/contour.png"
        eval "$(xdotool getwindowgeometry --shell "$view")"
        share=$(darkShare "$work/contour.png" "60x24+$((X + 20))+$((Y + HEIGHT - 192))")
        awk -v s="$share" 'BEGIN { exit !(s > 0.01) }' || fail "contour map: no legend (dark share $share)"
        share=$(darkShare "$work/contour.png" "$((WIDTH / 3))x16+$((X + 20))+$((Y + HEIGHT - 108))")
        awk -v s="$share" 'BEGIN { exit !(s > 0.01) }' || fail "contour map: no scale bar (dark share $share)"
        quitView '^KOBRU 2wx contour map'
    else
        fail "no contour map window"
    fi
    # The third item, a contour-vector map: its legend and the caption
    # "Choose a variable from the menu" near the bottom of its client area.
    if openView '^KOBRU 2wx contour vector map case .*Weir.*, win 0$' 2; then
        sleep 1
        shot "$work/cvector.png"
        eval "$(xdotool getwindowgeometry --shell "$view")"
        share=$(darkShare "$work/cvector.png" "60x24+$((X + 20))+$((Y + HEIGHT - 92))")
        awk -v s="$share" 'BEGIN { exit !(s > 0.01) }' || fail "contour-vector map: no legend (dark share $share)"
        share=$(darkShare "$work/cvector.png" "200x16+$((X + 20))+$((Y + HEIGHT - 30))")
        awk -v s="$share" 'BEGIN { exit !(s > 0.01) }' || fail "contour-vector map: no caption (dark share $share)"
        quitView '^KOBRU 2wx contour vector map'
    else
        fail "no contour-vector map window"
    fi
    quitByMenu
    [ "$rc" = 0 ] || fail "views: exit code $rc after Quit"
else
    fail "no main window for the views case"
fi

# 6. The grid editor: "GridEditor" from the Views menu opens one editor with
#    its texts drawn; a second command adds none; "Quit GridEditor" closes it
#    and the command opens a new one.
editorCount() { xdotool search --name '^KOBRU 2wx Grid Editor case' 2>/dev/null | wc -l; }
openEditorByMenu() {
    xdotool windowfocus --sync "$wid"
    xdotool key alt+v
    sleep 0.5
    for _ in 1 2 3 4 5; do xdotool key Down; sleep 0.1; done
    xdotool key Return
    sleep 1
}
mkdir "$work/editor"
printf 'T Editor reach\n' >"$work/editor/control"
if start "$work/editor"; then
    openEditorByMenu
    ed=$(timeout 10 xdotool search --sync --name '^KOBRU 2wx Grid Editor case' | head -1)
    if [ -n "$ed" ]; then
        caption=$(xdotool getwindowname "$ed")
        [ "$caption" = "KOBRU 2wx Grid Editor case  Editor reach " ] || fail "editor caption '$caption'"
        shot "$work/editor.png"
        # "NoBlocks 0, BlockID 0, ViewBlockID 1" at (300,70) of the frame at (300,120).
        share=$(darkShare "$work/editor.png" 200x16+600+190)
        awk -v s="$share" 'BEGIN { exit !(s > 0.01) }' || fail "editor status line not drawn (dark share $share)"
        openEditorByMenu
        [ "$(editorCount)" = 1 ] || fail "a second GridEditor command opened another editor"
        # File > Quit GridEditor (F10 opens the first menu).
        xdotool windowfocus --sync "$ed"
        xdotool key F10
        sleep 0.5
        xdotool key Down
        sleep 0.3
        xdotool key Return
        for _ in $(seq 50); do [ "$(editorCount)" = 0 ] && break; sleep 0.1; done
        [ "$(editorCount)" = 0 ] || fail "Quit GridEditor left the editor open"
        openEditorByMenu
        [ "$(editorCount)" = 1 ] || fail "no new editor after Quit GridEditor"
    else
        fail "GridEditor opened no editor"
    fi
    kill -0 "$pid" 2>/dev/null || fail "the grid editor ended the program"
    quitByMenu
    [ "$rc" = 0 ] || fail "exit code $rc after Quit with the editor open"
else
    fail "no main window for the editor"
    kill -9 "$pid" 2>/dev/null
fi

# 7. The discharge editor: opened from the Views menu (its last item) once
#    only, drawn, closed by its own menu, opened again; the program's Quit
#    closes it with the rest.
mkdir "$work/deditor"
printf 'T Weir study 3\n' >"$work/deditor/control"
openDischargeEditor() {
    xdotool windowfocus --sync "$wid"
    xdotool key alt+v
    sleep 0.5
    xdotool key Up
    sleep 0.3
    xdotool key Return
}
if start "$work/deditor"; then
    openDischargeEditor
    editor=$(timeout 10 xdotool search --sync --name '^KOBRU 2wx Discharge Editor case' | head -1)
    if [ -n "$editor" ]; then
        caption=$(xdotool getwindowname "$editor")
        case "$caption" in
            "KOBRU 2wx Discharge Editor case "*Weir*) ;;
            *) fail "editor caption '$caption'" ;;
        esac
        sleep 0.5
        openDischargeEditor
        sleep 1
        [ "$(xdotool search --onlyvisible --name '^KOBRU 2wx Discharge Editor case' | wc -l)" = 1 ] \
            || fail "a second DischargeEditor opened another editor"
        shot "$work/deditor.png"
        # "Discharge Editor" at client (50, 50) of the editor, below its menu
        # bar (the editor opens where it hides least of the main window).
        windowAt "$editor"
        share=$(darkShare "$work/deditor.png" 120x45+$((wx + 50))+$((wy + 50)))
        awk -v s="$share" 'BEGIN { exit !(s > 0.02 && s < 0.6) }' || fail "editor title not drawn (dark share $share)"
        # Close window > Quit DischargeEditor, by the mouse (the menu's
        # title, then its one item below it).
        xdotool mousemove $((wx + 40)) $((wy + 12)) click 1
        sleep 0.7
        xdotool mousemove $((wx + 60)) $((wy + 37)) click 1
        for _ in $(seq 50); do
            [ -z "$(xdotool search --onlyvisible --name '^KOBRU 2wx Discharge Editor case')" ] && break
            sleep 0.1
        done
        [ -z "$(xdotool search --onlyvisible --name '^KOBRU 2wx Discharge Editor case')" ] || fail "Quit DischargeEditor left the editor"
        kill -0 "$pid" 2>/dev/null || fail "Quit DischargeEditor ended the program"
        openDischargeEditor
        timeout 10 xdotool search --sync --onlyvisible --name '^KOBRU 2wx Discharge Editor case' >/dev/null \
            || fail "no editor after its Quit"
    else
        fail "no discharge editor from the Views menu"
    fi
    quitByMenu
    [ "$rc" = 0 ] || fail "exit code $rc after Quit with the editor open"
else
    fail "no main window for the editor"
    kill -9 "$pid" 2>/dev/null
fi

# 8. Grid editor mouse and files on a koosurf grid read at start-up: button 1
#    held over grid point (3,2) picks it ("Hit point" in red at (250,50) of
#    the frame); File > Write fixpoints writes control.fix.
redShare() { convert "$1" -crop "$2" +repage -fx '(r>0.6&&g<0.4&&b<0.4)?1:0' -format '%[fx:mean]' info:; }
mkdir "$work/editmouse"
printf 'T mouse\nG 1 8 7 4 1\nF 2 Y\n' >"$work/editmouse/control"
for i in 1 2 3 4 5; do for j in 1 2 3 4; do
    echo "$i $j $((10 * (i - 1))).0 $((2 * (j - 1))).0 0.0 1.0"
done; done >"$work/editmouse/koosurf"
if start "$work/editmouse"; then
    for _ in $(seq 50); do grep -q 'End Unstructure' ravavu 2>/dev/null && break; sleep 0.1; done
    openEditorByMenu
    ed=$(timeout 10 xdotool search --sync --name '^KOBRU 2wx Grid Editor case' | head -1)
    if [ -n "$ed" ]; then
        # The editor opens with the block (40 m x 6 m) fitted between its
        # texts: the outline's dark pixels in the middle band of the frame
        # give its place; grid point (3,2) lies at (20 m, 2 m).
        sleep 0.5
        shot "$work/editblock.png"
        windowAt "$ed"
        box=$(convert "$work/editblock.png" -crop 560x300+$((wx + 20))+$((wy + 100)) +repage -colorspace Gray \
              -threshold 50% -negate -trim -format '%w %h %X %Y' info:)
        read -r bw bh bx by <<<"$box"
        px=$((wx + 20 + ${bx#+} + bw / 2))
        py=$((wy + 100 + ${by#+} + bh - 1 - (bh - 1) / 3))
        xdotool mousemove "$px" "$py"
        sleep 0.3
        xdotool mousedown 1
        sleep 0.5
        xdotool mouseup 1
        sleep 0.5
        shot "$work/editmouse.png"
        share=$(redShare "$work/editmouse.png" 90x14+$((wx + 250))+$((wy + 52)))
        awk -v s="$share" 'BEGIN { exit !(s > 0.02) }' || fail "no red 'Hit point' after a click on a grid point ($share)"
        xdotool windowfocus --sync "$ed"
        xdotool key F10
        sleep 0.5
        xdotool key Down
        sleep 0.2
        xdotool key Down
        sleep 0.2
        xdotool key Return
        for _ in $(seq 30); do [ -f control.fix ] && break; sleep 0.1; done
        [ -f control.fix ] || fail "Write fixpoints wrote no control.fix"
    else
        fail "GridEditor opened no editor on a grid"
    fi
    quitByMenu
    [ "$rc" = 0 ] || fail "exit code $rc after Quit with the editor open"
else
    fail "no main window for the editor's mouse"
    kill -9 "$pid" 2>/dev/null
fi

if [ "$failures" = 0 ]; then
    rm -f "$work"/*.png
    echo "smoke: all passed"
    exit 0
fi
echo "smoke: $failures failure(s); screenshots in $work"
exit 1
