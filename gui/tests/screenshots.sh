#!/usr/bin/env bash
# Pictures of every window on the sample channel, for a look by eye: the
# screen after two plan views opened one after the other, the five views as
# they open (the two sections with Vector > Show), the contour range dialog,
# the two editors as they open, the discharge dialog, and the main window
# after a water-flow run started from it. Runs on the current X display, best under a
# window manager; for example from the build folder:
#   xvfb-run -a -s "-screen 0 1280x1024x24" bash ../gui/tests/with_wm.sh \
#       bash ../gui/tests/screenshots.sh gui/kobru shots
# Usage: screenshots.sh <kobru binary> <folder for the pictures>.
set -u
kobru=$(realpath "$1")
out=$(mkdir -p "$2" && realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
for tool in xdotool import; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 1; }
done
work="$out/case"
rm -rf "$work"
cp -r "$here/../../examples/channel" "$work"
# The sample's letters without X, which would end the program.
sed -i 's/^F 2 \([A-Z]*\)X/F 2 \1/' "$work/control"
cd "$work" || exit 1
OMP_WAIT_POLICY=passive "$kobru" >stdout.txt 2>stderr.txt &
pid=$!
main=$(timeout 30 xdotool search --sync --name '^KOBRU 2wx main window case' | head -1)
[ -n "$main" ] || { echo "no main window"; kill "$pid"; exit 1; }
for _ in $(seq 600); do grep -q 'Solution converged' ravavu 2>/dev/null && break; sleep 0.1; done
sleep 1.5  # the panel's last tick

shot() {  # window id, picture name
    eval "$(xdotool getwindowgeometry --shell "$1")"
    import -window root -crop "$((WIDTH + 20))x$((HEIGHT + 40))+$((X > 10 ? X - 10 : 0))+$((Y > 30 ? Y - 30 : 0))" \
        "$out/$2.png"
    echo "$out/$2.png"
}
# Clicks the menu title at x = $2 of window $1's menu bar, then the item $3
# rows below it (positions from the window's geometry, default GTK font).
menuItem() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove $((X + $2)) $((Y - 9)) click 1
    sleep 0.6
    xdotool mousemove $((X + $2 + 25)) $((Y + 15 + 25 * $3)) click 1
    sleep 0.8
}
# Opens the Views item $1 places below the first; prints the new window.
openView() {
    xdotool windowfocus --sync "$main"
    xdotool key alt+v
    sleep 0.4
    for _ in $(seq "$1"); do xdotool key Down; sleep 0.1; done
    xdotool key Return
    timeout 10 xdotool search --sync --name "$2" | head -1
}

shot "$main" main
v=$(openView 0 '^KOBRU 2wx plan view')
w=$(openView 0 'plan view vectors case .*win 1$')
sleep 0.5
import -window root "$out/two-plan-views.png" && echo "$out/two-plan-views.png"
xdotool windowminimize "$w"
shot "$v" plan-view
xdotool windowminimize "$v"
v=$(openView 1 '^KOBRU 2wx contour map')
shot "$v" contour-map
menuItem "$v" 110 2   # Scale > Values: the range dialog
d=$(timeout 5 xdotool search --sync --onlyvisible --name 'Contour|contour|Range|range|Values' | grep -v "$v" | tail -1)
[ -n "$d" ] && shot "$d" range-dialog
xdotool key Escape
xdotool windowminimize "$v"
v=$(openView 2 '^KOBRU 2wx contour vector map')
shot "$v" contour-vector-map
xdotool windowminimize "$v"
v=$(openView 3 '^KOBRU 2wx longitudinal profile')
menuItem "$v" 207 0   # Vector > Show
shot "$v" long-profile
xdotool windowminimize "$v"
v=$(openView 4 '^KOBRU 2wx profile window')
menuItem "$v" 207 0   # Vector > Show
shot "$v" cross-section
xdotool windowminimize "$v"
v=$(openView 5 '^KOBRU 2wx Grid Editor')
sleep 1
shot "$v" grid-editor
xdotool windowminimize "$v"
v=$(openView 6 '^KOBRU 2wx Discharge Editor')
sleep 1
shot "$v" discharge-editor
menuItem "$v" 300 0   # Define > Set Discharge Values
d=$(timeout 5 xdotool search --sync --onlyvisible --name '^Give data for discharge group' | tail -1)
[ -n "$d" ] && shot "$d" discharge-dialog
xdotool key Escape
xdotool windowminimize "$v"
# Commands > Water flow computations: the panel ends with the run's verdict.
xdotool windowfocus --sync "$main"
xdotool key alt+c
sleep 0.4
xdotool key w
for _ in $(seq 600); do [ "$(grep -c 'Solution converged' ravavu)" -ge 2 ] && break; sleep 0.1; done
sleep 2.5  # the panel's last tick
shot "$main" main-after-run
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
grep . stderr.txt && echo "(stderr above)"
exit 0
