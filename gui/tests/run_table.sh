#!/usr/bin/env bash
# The real program under a window manager (run it through with_wm.sh), on a
# table of runs of its own cases: converged, not converged, diverged, stopped
# on a dry inflow group, halted, refused at reading. Each is run by kobru_run
# and started in the windows twice, with F 2 ending in X and without: the
# windowed program must end with kobru_run's status whenever the run ends it
# (letter X, a refusal, Stop at a halt point), with kobru_run's stderr line,
# and its notice (the box, the panel's notice) must carry every end line of
# kobru_run's log, in its order. Usage: run_table.sh <kobru> <kobru_run>
# <scratch folder>.
set -u
kobru=$(realpath "$1")
kobru_run=$(realpath "$2")
work=$3
. "$(dirname "$0")/window_program.sh"
windowTestBegin xdotool awk
clipboard=1
python3 -c 'import tkinter' 2>/dev/null || clipboard=0

# A straight flume 40 m x 6 m, 40 x 6 columns, 1 m deep over a bed falling
# 1 in 1000, the pressure rule moving its surface (F 36 0, G 6), in folder $1
# with the sed expression $2 applied to its control file.
flume() {
    mkdir -p "$1"
    awk 'BEGIN { for (i = 1; i <= 41; ++i) for (j = 1; j <= 7; ++j)
        printf "%d %d %f %f %f %f\n", i, j, i - 1, j - 1, 0.001 * (41 - i), 1.0 }' >"$1/koosurf"
    cat >"$1/control" <<EOF
T Flume 40 x 6
F 2 YW
G 1 43 9 11 1
W 1 35.0 10.0 1.0
F 36 0
F 64 11
F 314 1 1
F 237 1 10.0
F 237 2 10.0
K 1 3000 100
K 3 0.8 0.8 0.8 0.3 0.8 0.8
K 4 1 1 1 3 1 1
K 5 0 0 0 1 0 0
G 6 1 0 0 0.3 1.0
F 91 40 3
EOF
    [ -n "${2:-}" ] && sed -i -e "$2" "$1/control"
}
# A transient flume 30 m x 1.5 m whose reference level falls by 0.32 m in
# 10 s (F 36 3): the inflow group's faces dry within the first steps.
dryFlume() {
    mkdir -p "$1"
    awk 'BEGIN { for (i = 1; i <= 13; ++i) for (j = 1; j <= 4; ++j) {
        x = (i - 1) * 2.5; printf "%d %d %f %f %f %f\n", i, j, x, (j - 1) * 0.5, 0.01 * (30 - x), 0.36 + 0.005 * (30 - x) } }' \
        >"$1/koosurf"
    cat >"$1/control" <<EOF
T Falling reference level
F 2 YW
G 1 15 6 7 1
W 1 40 0.06 0.36
F 64 11
F 314 1 1
F 237 1 0.06
F 237 2 0.06
F 36 3
F 105 1
G 6 1 0 0 0.3 1.0
F 91 12 2
G 26 1 1
F 33 1 10
K 1 40 1
EOF
    printf 'I 0 0.06 0.06 0.36 0.36\nI 10 0.06 0.06 0.04 0.04\nI 1000 0.06 0.06 0.04 0.04\n' >"$1/timei"
}
# The flume with its reference column's four corners above the water.
haltFlume() {
    flume "$1" 's/^F 91 .*/F 91 20 3/'
    awk '($1 == 19 || $1 == 20) && ($2 == 2 || $2 == 3) { $5 = "2.000000" } { print }' "$1/koosurf" >"$1/k" &&
        mv "$1/k" "$1/koosurf"
}

# The lines that end the run in log $1: from its last line that matches the
# extended regular expression $2 to its end, blank lines and the windows'
# own left out, trailing blanks dropped (the rule of the core's runEndLines
# for the row's outcome).
endLines() {
    awk -v re="$2" '{ sub(/[ \t\r]+$/, "") } /^Window: / || /^[ \t]*$/ { next }
        { line[++n] = $0; if ($0 ~ re) from = n } END { if (from) for (k = from; k <= n; ++k) print line[k] }' "$1"
}
# Whether every line of file $2 is a whole line of text $1, in that order.
holdsInOrder() {
    awk -v want="$2" 'BEGIN { while ((getline l < want) > 0) w[++n] = l; k = 1 }
        { sub(/\r$/, "") } k <= n && $0 == w[k] { ++k } END { exit !(k > n) }' <<<"$1"
}
# The start-up run's notice in the log of the current folder: its lines
# after the head "Start-up run (kobru_run status N): ", one a line.
noticeLines() {
    awk '/^Window: .* Start-up run \(kobru_run status [0-9]+\): / { sub(/^Window: .* Start-up run \(kobru_run status [0-9]+\): /, ""); n = 0; keep = 1; line[++n] = $0; next }
        keep && /^Window:   / { sub(/^Window:   /, ""); line[++n] = $0; next } { keep = 0 }
        END { for (k = 1; k <= n; ++k) print line[k] }' ravavu
}
# The text of the box $1, copied from its field (python3 with tkinter).
boxText() {
    focusWindow "$1"
    xdotool key Tab
    sleep 0.3
    xdotool key ctrl+a
    sleep 0.2
    xdotool key ctrl+c
    sleep 0.3
    timeout 10 python3 -c 'import tkinter; r = tkinter.Tk(); r.withdraw(); print(r.clipboard_get())' 2>/dev/null
}
# The box of the program, waiting at most $1 s; empty when none came.
waitBox() {
    local b=""
    for _ in $(seq $(($1 * 4))); do
        b=$(xdotool search --name '^KOBRU 2wx error$' 2>/dev/null | head -1)
        [ -n "$b" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.25
    done
    echo "$b"
}
# File > Quit: the menu opened from the keyboard, Up to its last item.
quitFast() {
    focusWindow "$wid"
    xdotool key F10
    sleep 0.5
    xdotool key Up
    sleep 0.2
    xdotool key Return
}
closeBox() {
    focusWindow "$1"
    xdotool key Return
    sleep 0.5
}

# Row: name, case maker, the run letters after Y W, the status kobru_run
# must give, the regular expression of the first end line ("reason": a
# refusal, whose lines are kobru_run's stderr).
rows=(
    "converged|flume||0|^Solution converged"
    "not-converged|flume|s/^K 1 .*/K 1 120 50/|3|^Solution not converged"
    "diverged|flume|s/^K 3 .*/K 3 1.0 1.0 1.0 0.9 1.0 1.0/|4|^Solution diverged"
    "dry-group|dryFlume||4|^Time step to t = "
    "halted|haltFlume||5|^Error"
    "refused|flume|s/^K 1 .*/K 1 1O0 100/|1|reason"
)
for row in "${rows[@]}"; do
    IFS='|' read -r name make edit want firstLine <<<"$row"
    "$make" "$work/$name-batch" "$edit"
    (cd "$work/$name-batch" && "$kobru_run" >stdout.txt 2>stderr.txt)
    batch=$?
    [ "$batch" = "$want" ] || fail "$name: kobru_run ends with $batch, expected $want"
    if [ "$firstLine" = reason ]; then
        cp "$work/$name-batch/stderr.txt" "$work/$name-end.txt"
    else
        endLines "$work/$name-batch/ravavu" "$firstLine" >"$work/$name-end.txt"
    fi
    [ -s "$work/$name-end.txt" ] || [ "$batch" = 0 ] || fail "$name: kobru_run's log has no end lines"
    for x in X ""; do
        run="$name${x:+-x}"
        "$make" "$work/$run" "$edit"
        sed -i "s/^F 2 .*/F 2 YW$x/" "$work/$run/control"
        if ! start "$work/$run"; then
            # A run that ends the program before its window is found.
            box=""
        fi
        # What the windows show: a box for every status but 0; without X the
        # start-up run's notice, with it the program ends after the box.
        box=""
        [ "$batch" != 0 ] && box=$(waitBox 120)
        if [ "$batch" != 0 ] && [ -z "$box" ]; then
            fail "$run: no box for status $batch"
        elif [ -n "$box" ]; then
            sleep 0.5
            if [ "$clipboard" = 1 ]; then
                text=$(boxText "$box")
                printf '%s\n' "$text" >"$work/$run-box.txt"
                holdsInOrder "$text" "$work/$name-end.txt" ||
                    fail "$run: the box does not hold kobru_run's end lines: $text"
                [ "$batch" = 1 ] || [[ "$text" == *"status $batch"* ]] || fail "$run: the box lacks status $batch: $text"
            fi
            closeBox "$box"
        fi
        if [ "$batch" = 5 ]; then
            # Nothing goes on from a halt: Commands > Stop ends the program.
            kill -0 "$pid" 2>/dev/null && menuItem 2 5
        elif [ -z "$x" ] && [ "$batch" != 1 ]; then
            waitLog 'Window: .* Start-up run' 120 || fail "$run: no start-up notice"
            notice=$(grep -E 'Window: .* Start-up run' ravavu | tail -1)
            [[ "$notice" == *"Start-up run (kobru_run status $batch): "* ]] ||
                fail "$run: the notice is '$notice', expected kobru_run's status $batch"
            # The notice as the log keeps it, one line a line of it.
            shown=$(noticeLines)
            cmp -s <(printf '%s\n' "$shown") "$work/$name-end.txt" ||
                fail "$run: the notice's lines are not kobru_run's end lines: $shown"
            # And as the panel shows it (its copy holds every line whole).
            if [ "$clipboard" = 1 ] && [ "$batch" = 0 ]; then
                sleep 1.2
                panel=$(panelText)
                holdsInOrder "$(sed 's/^[0-9:]* Start-up run (kobru_run status [0-9]*): //' <<<"$panel")" \
                    "$work/$name-end.txt" || fail "$run: the panel's notice does not hold kobru_run's end lines: $panel"
            fi
            quitFast
        fi
        waitExit 60
        # The run ends the program with X, a refusal and the Stop of a halt:
        # then with kobru_run's status; a Quit without X ends with 0.
        expect=$batch
        [ -z "$x" ] && [ "$batch" != 1 ] && [ "$batch" != 5 ] && expect=0
        [ "$rc" = "$expect" ] || fail "$run: the program ended with $rc, expected $expect"
        if [ "$expect" = "$batch" ]; then
            cmp -s "$work/$run/stderr.txt" "$work/$name-batch/stderr.txt" ||
                fail "$run: stderr '$(cat "$work/$run/stderr.txt")', kobru_run's '$(cat "$work/$name-batch/stderr.txt")'"
        fi
        echo "$run ($SECONDS s): kobru_run $batch, windows $rc; end lines: $(head -1 "$work/$name-end.txt")"
    done
done

if [ "$failures" = 0 ]; then
    echo "run table: all passed"
    exit 0
fi
echo "run table: $failures failure(s)"
exit 1
