#!/usr/bin/env bash
# The real program under a window manager (run it through with_wm.sh): the
# main window and the first resizable windows open without GTK complaining on
# stderr about their menu bars; two plan views opened one after the other, a
# longitudinal profile and both editors each open where the user sees them
# (no window with its corner on another's), the views with their pictures
# (the plan view's cells and arrows, the profile's filled cells). The
# pictures of the screen stay in the scratch folder: two-plan-views.png,
# all-windows.png. Usage: wm_smoke.sh <kobru binary> <scratch folder> <the
# sample case folder>.
set -u
kobru=$(realpath "$1")
work=$2
sample=$3
for tool in xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work"
cp "$sample/control" "$sample/koosurf" "$work/"
cd "$work" || exit 1
# The grid and a short flow (arrows to see), then the windows stay open.
sed -i -e 's/^F 2 .*/F 2 YW/' -e 's/^K 1 .*/K 1 150 100/' control
"$kobru" >stdout.txt 2>stderr.txt &
pid=$!
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Outer corner (frame) of window $1 as the manager placed it: the client's
# position less the frame's extents.
corner() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$X $Y"
}
# Share (0..1) of the pixels of rectangle WxH+X+Y of picture $1 that
# ImageMagick's test $3 selects.
share() { convert "$1" -crop "$2" +repage -fx "$3" -format '%[fx:mean]' info:; }
main=$(timeout 90 xdotool search --sync --name '^KOBRU 2wx main window case' | head -1)
if [ -z "$main" ]; then
    fail "no main window"
else
    for _ in $(seq 300); do grep -q 'Solution not converged\|Solution converged' ravavu 2>/dev/null && break; sleep 0.1; done
    # The short flow did not converge: its box tells the end lines first.
    box=$(timeout 30 xdotool search --sync --name '^KOBRU 2wx error$' 2>/dev/null | head -1)
    if [ -n "$box" ]; then
        xdotool windowactivate --sync "$box" 2>/dev/null
        xdotool key Return
        sleep 0.5
    else
        fail "no box for the flow that did not converge"
    fi
    # Views > the (n+1)-th item; sets win to the new window named by pattern $2.
    open() {
        local before
        before=$(xdotool search --onlyvisible --name "$2" 2>/dev/null | wc -l)
        xdotool windowfocus --sync "$main"
        xdotool key alt+v
        sleep 0.4
        for _ in $(seq "$1"); do xdotool key Down; sleep 0.1; done
        xdotool key Return
        for _ in $(seq 100); do
            [ "$(xdotool search --onlyvisible --name "$2" 2>/dev/null | wc -l)" -gt "$before" ] && break
            sleep 0.1
        done
        win=$(xdotool search --onlyvisible --name "$2" 2>/dev/null | tail -1)
        [ -n "$win" ] || fail "no window $2"
        sleep 0.5
    }
    open 0 '^KOBRU 2wx plan view'
    plan1=$win
    open 0 '^KOBRU 2wx plan view .*win 1$'
    plan2=$win
    import -window root two-plan-views.png
    open 3 '^KOBRU 2wx longitudinal profile'
    long=$win
    open 5 '^KOBRU 2wx Grid Editor'
    grid=$win
    open 6 '^KOBRU 2wx Discharge Editor'
    discharge=$win
    import -window root all-windows.png
    # No window lies over another: the corners of any two differ by at
    # least 32 pixels one way or the other (the cascade's step).
    windows="$main $plan1 $plan2 $long $grid $discharge"
    for a in $windows; do
        read -r ax ay <<<"$(corner "$a")"
        for b in $windows; do
            [ "$a" -lt "$b" ] || continue
            read -r bx by <<<"$(corner "$b")"
            dx=$((ax > bx ? ax - bx : bx - ax))
            dy=$((ay > by ? ay - by : by - ay))
            [ "$dx" -ge 32 ] || [ "$dy" -ge 32 ] || fail "'$(xdotool getwindowname "$b")' lies over '$(xdotool getwindowname "$a")'"
        done
    done
    # The views as they opened: the second plan view (on top, of two) with
    # its arrows in green, the profile with its cells filled (the light
    # cyan to maroon ramp: red half on, green and blue equal).
    eval "$(xdotool getwindowgeometry --shell "$plan2")"
    green=$(share two-plan-views.png "${WIDTH}x$((HEIGHT - 120))+$X+$((Y + 60))" '(g>0.8&&r<0.3&&b<0.3)?1:0')
    awk -v s="$green" 'BEGIN { exit !(s > 0.001) }' || fail "the plan view opened without arrows (green share $green)"
    xdotool windowactivate --sync "$long" 2>/dev/null
    sleep 0.5
    import -window root long-profile.png
    eval "$(xdotool getwindowgeometry --shell "$long")"
    fill=$(share long-profile.png "${WIDTH}x$((HEIGHT - 200))+$X+$((Y + 140))" \
        '(abs(r-0.5)<0.05&&abs(g-b)<0.02&&g>0.1)?1:0')
    awk -v s="$fill" 'BEGIN { exit !(s > 0.05) }' || fail "the longitudinal profile opened without its fill (share $fill)"
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
if grep -q 'Gtk-CRITICAL' stderr.txt; then
    fail "GTK complained:"
    cat stderr.txt
fi
[ "$failures" = 0 ] && echo "all passed"
exit $((failures > 0))
