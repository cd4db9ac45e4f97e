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

# Share of dark pixels (0..1) in a screen rectangle WxH+X+Y.
darkShare() { convert "$1" -crop "$2" +repage -colorspace Gray -threshold 50% -format '%[fx:1-mean]' info:; }

# Starts the program in folder $1; sets pid and wid.
start() {
    cd "$1" || exit 1
    "$kobru" >stdout.txt 2>stderr.txt &
    pid=$!
    wid=$(timeout 30 xdotool search --sync --name '^KOBRU 2wx main window case' | head -1)
    [ -n "$wid" ]
}

# Waits at most 20 s for the program to end; sets rc.
waitExit() {
    for _ in $(seq 200); do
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

# File menu by its mnemonic, then Quit by its mnemonic.
quitByMenu() {
    xdotool windowfocus --sync "$wid"
    xdotool key alt+f
    sleep 1
    xdotool key q
    waitExit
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

# 3. A folder where nothing can be created: the start-up run ends the
#    process (-3, no log). Permissions do not bind root.
if [ "$(id -u)" != 0 ]; then
    mkdir "$work/locked"
    chmod 555 "$work/locked"
    cd "$work/locked" && "$kobru" >/dev/null 2>&1 &
    pid=$!
    waitExit
    [ "$rc" = 253 ] || fail "locked folder: exit code $rc, expected 253"
    # A writable log but no way to create "control": -4.
    mkdir "$work/nocontrol"
    : >"$work/nocontrol/ravavu"
    chmod 555 "$work/nocontrol"
    cd "$work/nocontrol" && "$kobru" >/dev/null 2>&1 &
    pid=$!
    waitExit
    [ "$rc" = 252 ] || fail "no control: exit code $rc, expected 252"
    grep -q "cannot open file 'control'" "$work/nocontrol/ravavu" || fail "no control: log lacks the message"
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

# 5. The grid editor: "GridEditor" from the Views menu opens one editor with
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

# 6. Grid editor mouse and files on a koosurf grid read at start-up: button 1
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
        # Block extent 40 m x 6 m in 600 x 500: 12 px per metre; (3,2) at
        # x = 20 + 240, y = 500 - 50 - 24 of the frame at (300,120).
        xdotool mousemove 560 546
        sleep 0.3
        xdotool mousedown 1
        sleep 0.5
        xdotool mouseup 1
        sleep 0.5
        shot "$work/editmouse.png"
        share=$(redShare "$work/editmouse.png" 90x14+550+172)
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
