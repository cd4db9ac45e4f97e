#!/usr/bin/env bash
# The real program under a window manager (run it through with_wm.sh): the
# main window and the first resizable windows open without GTK complaining on
# stderr about their menu bars. Usage: wm_smoke.sh <kobru binary> <scratch
# folder> <the sample case folder>.
set -u
kobru=$(realpath "$1")
work=$2
sample=$3
for tool in xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work"
cp "$sample/control" "$sample/koosurf" "$work/"
cd "$work" || exit 1
# The grid only: the windows open on it at once.
sed -i 's/^F 2 .*/F 2 Y/' control
"$kobru" >stdout.txt 2>stderr.txt &
pid=$!
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
main=$(timeout 90 xdotool search --sync --name '^KOBRU 2wx main window case' | head -1)
if [ -z "$main" ]; then
    fail "no main window"
else
    for _ in $(seq 100); do grep -q 'End Unstructure' ravavu 2>/dev/null && break; sleep 0.1; done
    # Views > the (n+1)-th item.
    open() {
        xdotool windowfocus --sync "$main"
        xdotool key alt+v
        sleep 0.4
        for _ in $(seq "$1"); do xdotool key Down; sleep 0.1; done
        xdotool key Return
        timeout 10 xdotool search --sync --name "$2" >/dev/null || fail "no window $2"
        sleep 0.5
    }
    open 6 '^KOBRU 2wx Discharge Editor'
    open 0 '^KOBRU 2wx plan view'
    open 5 '^KOBRU 2wx Grid Editor'
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
if grep -q 'Gtk-CRITICAL' stderr.txt; then
    fail "GTK complained:"
    cat stderr.txt
fi
[ "$failures" = 0 ] && echo "all passed"
exit $((failures > 0))
