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

# 5. A grid in memory: the Views item opens a plan view, which draws its
#    picture and closes by its own File > Quit while the main window stays.
mkdir "$work/views"
printf 'T Weir\nF 2 Y\nG 1 13 8 11 1\nW 1 50 1.0 1.0\nF 65 1000 2000 2000 10 10\n' >"$work/views/control"
for i in $(seq 1 11); do
    for j in $(seq 1 6); do
        printf '%d %d %d %d 0.0 1.0\n' "$i" "$j" $((10 * (i - 1))) $((2 * (j - 1)))
    done
done >"$work/views/koosurf"
# Opens the first Views item until its window appears (the grid is built
# by the start-up run meanwhile); sets view.
openFirstView() {
    view=""
    for _ in $(seq 20); do
        xdotool windowfocus --sync "$wid"
        xdotool key alt+v
        sleep 0.5
        xdotool key Return
        view=$(timeout 2 xdotool search --sync --name "$1" | head -1)
        [ -n "$view" ] && return 0
    done
    return 1
}
if start "$work/views"; then
    if openFirstView '^KOBRU 2wx plan view vectors case .*Weir.*, win 0$'; then
        sleep 1
        shot "$work/views.png"
        eval "$(xdotool getwindowgeometry --shell "$view")"
        # The scale bar's line and ticks near the bottom of the client area.
        share=$(darkShare "$work/views.png" "$((WIDTH / 3))x16+$((X + 220))+$((Y + HEIGHT - 58))")
        awk -v s="$share" 'BEGIN { exit !(s > 0.01) }' || fail "plan view: no scale bar (dark share $share)"
        xdotool windowfocus --sync "$view"
        # F10 opens File (no mnemonic); Up wraps to its last item, "&Quit".
        xdotool key F10
        sleep 0.5
        xdotool key Up
        sleep 0.3
        xdotool key Return
        for _ in $(seq 50); do
            [ -z "$(xdotool search --name '^KOBRU 2wx plan view')" ] && break
            sleep 0.1
        done
        [ -z "$(xdotool search --name '^KOBRU 2wx plan view')" ] || fail "plan view stays after its Quit"
        kill -0 "$pid" 2>/dev/null || fail "the view's Quit ended the program"
    else
        fail "no plan view window"
    fi
    # The second Views item opens a contour map: legend and scale bar near
    # the bottom of its client area, and it closes by its own File > Quit.
    contour=""
    for _ in $(seq 10); do
        xdotool windowfocus --sync "$wid"
        xdotool key alt+v
        sleep 0.5
        xdotool key Down
        sleep 0.3
        xdotool key Return
        contour=$(timeout 2 xdotool search --sync --name '^KOBRU 2wx contour map case .*Weir.*, win 0$' | head -1)
        [ -n "$contour" ] && break
    done
    if [ -n "$contour" ]; then
        sleep 1
        shot "$work/contour.png"
        eval "$(xdotool getwindowgeometry --shell "$contour")"
        share=$(darkShare "$work/contour.png" "60x24+$((X + 20))+$((Y + HEIGHT - 192))")
        awk -v s="$share" 'BEGIN { exit !(s > 0.01) }' || fail "contour map: no legend (dark share $share)"
        share=$(darkShare "$work/contour.png" "$((WIDTH / 3))x16+$((X + 20))+$((Y + HEIGHT - 108))")
        awk -v s="$share" 'BEGIN { exit !(s > 0.01) }' || fail "contour map: no scale bar (dark share $share)"
        xdotool windowfocus --sync "$contour"
        xdotool key F10
        sleep 0.5
        xdotool key Up
        sleep 0.3
        xdotool key Return
        for _ in $(seq 50); do
            [ -z "$(xdotool search --name '^KOBRU 2wx contour map')" ] && break
            sleep 0.1
        done
        [ -z "$(xdotool search --name '^KOBRU 2wx contour map')" ] || fail "contour map stays after its Quit"
        kill -0 "$pid" 2>/dev/null || fail "the contour map's Quit ended the program"
    else
        fail "no contour map window"
    fi
    quitByMenu
    [ "$rc" = 0 ] || fail "views: exit code $rc after Quit"
else
    fail "no main window for the views case"
    kill -9 "$pid" 2>/dev/null
fi

if [ "$failures" = 0 ]; then
    rm -f "$work"/*.png
    echo "smoke: all passed"
    exit 0
fi
echo "smoke: $failures failure(s); screenshots in $work"
exit 1
