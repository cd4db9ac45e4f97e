#!/usr/bin/env bash
# The real program under a window manager (run it through with_wm.sh), driven
# by the keyboard with xdotool, as a user starts a case in the windows: the
# start-up run ends with its verdict in the notice (logged as "Window: ...")
# and the same status the batch program kobru_run ends the same case with:
# converged, not converged and stopped on a continuity error (each with a
# box of the run's end lines); a run
# stopped by the user says so without a batch status. On the converged case: Water quality without F 50 says
# there is nothing to compute, Save alldata then Read alldata reads back what
# was saved, Read result names the file it looked for (its log warning a line
# of its own), and Quit gives the case folder up, so that a new start takes it
# without a take-over line. The pictures of the verdicts stay in the scratch
# folder. Usage: startup_verdict.sh <kobru> <kobru_run> <scratch folder>
# <examples folder>.
set -u
kobru=$(realpath "$1")
kobru_run=$(realpath "$2")
work=$3
examples=$(realpath "$4")
. "$(dirname "$0")/window_program.sh"
windowTestBegin xdotool import
# The main window with its frame (and a box over it), as screenshots.sh takes it.
shot() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    import -window root -crop "$((WIDTH + 20))x$((HEIGHT + 55))+$((X > 10 ? X - 10 : 0))+$((Y > 45 ? Y - 45 : 0))" \
        "$work/$1.png"
}
# The start-up run's notice, as the log keeps it.
startupNotice() { grep -E 'Window: .* Start-up run' ravavu | tail -1; }
# A case folder $1 from the sample channel, F 2 without X (which would end
# the program), with the sed expression $2 applied to its control file.
channelCase() {
    mkdir -p "$work/$1"
    cp "$examples/channel/control" "$examples/channel/koosurf" "$work/$1/"
    sed -i -e 's/^F 2 .*/F 2 YW/' ${2:+-e "$2"} "$work/$1/control"
}
# The status kobru_run ends the case folder $1 with, run on a copy.
batchStatus() {
    cp -r "$work/$1" "$work/$1-batch"
    (cd "$work/$1-batch" && "$kobru_run" >/dev/null 2>&1)
    echo $?
}

# 1. The start-up run ends by itself: its verdict and the batch status in
#    the notice; an error also in a box, which leaves the program open.
verdicts=(
    "converged||Solution converged|"
    "not-converged|s/^K 1 .*/K 1 50 100/|Solution not converged after 50 iterations|box"
    "continuity-error|s/^F 237 2 .*/F 237 2 5.0/|Error in continuity|box"
)
for row in "${verdicts[@]}"; do
    IFS='|' read -r name edit verdict box <<<"$row"
    channelCase "$name" "$edit"
    status=$(batchStatus "$name")
    if ! start "$work/$name"; then
        fail "$name: no main window"
        kill -9 "$pid" 2>/dev/null
        continue
    fi
    if [ -n "$box" ]; then
        b=$(timeout 90 xdotool search --sync --name '^KOBRU 2wx error$' | head -1)
        if [ -n "$b" ]; then
            sleep 1
            shot "startup-$name"
            xdotool windowactivate --sync "$b" 2>/dev/null
            xdotool key Return
            sleep 0.5
            kill -0 "$pid" 2>/dev/null || fail "$name: the box ended the program"
        else
            fail "$name: no error box"
        fi
    fi
    waitLog 'Window: .* Start-up run' 90 || fail "$name: no verdict in the window's notice"
    notice=$(startupNotice)
    case "$notice" in
    *"kobru_run status $status): $verdict"*) echo "$name: $notice" ;;
    *) fail "$name: the notice is '$notice', expected the status $status of kobru_run and '$verdict'" ;;
    esac
    sleep 1.2  # the panel's next tick
    # With a box, its picture was taken; this one shows the panel behind it.
    shot "startup-$name${box:+-panel}"
    if [ "$name" = converged ]; then
        # 2. Water quality without F 50: nothing to compute, and why.
        menuItem 2 3
        notice=$(commandNotice 'Water quality' 30) || fail "water quality: no notice"
        case "$notice" in
        *"Nothing to compute"*"(F 50)"*) echo "water quality: $notice" ;;
        *) fail "water quality: '$notice'" ;;
        esac
        # 3. Save alldata, then Read alldata reads back what was saved.
        rm -f alldata
        menuItem 0 3
        notice=$(commandNotice 'Save alldata' 30) || fail "save alldata: no notice"
        echo "save alldata: $notice"
        [ -f alldata ] || fail "save alldata: no file 'alldata' ($(ls alldata* 2>/dev/null))"
        menuItem 0 4
        notice=$(commandNotice 'Read alldata' 60) || fail "read alldata: no notice"
        case "$notice" in
        *"Read alldata: Have read alldata: 900 cells"*) echo "read alldata: $notice" ;;
        *) fail "read alldata: '$notice'" ;;
        esac
        sleep 1.2
        shot read-alldata-back
        # 3b. Read result with only the run's "result.end" there: the notice
        #     names the file looked for and what stands in its place; with
        #     "result" there, the file it read.
        rm -f result
        menuItem 0 6
        notice=$(commandNotice 'Read result' 60) || fail "read result: no notice"
        case "$notice" in
        *"no file 'result' in the case folder; 'result.end' is there"*) echo "read result, none: $notice" ;;
        *) fail "read result without the file: '$notice'" ;;
        esac
        # The log's warning is a line of its own, ended by its reason; it
        # ran into the log's next line before.
        grep -A1 "have not been able to open the file 'result' for reading" ravavu >"$work/read-result-missing-log.txt"
        warning=$(head -1 "$work/read-result-missing-log.txt")
        case "$warning" in
        "Warning: have not been able to open the file 'result' for reading (there is no file 'result' in the case folder; 'result.end' is there"*"to read it)")
            echo "read result, the log: $warning" ;;
        *) fail "read result: the log's warning runs on or lacks its reason: '$warning'" ;;
        esac
        [ "$(sed -n 2p "$work/read-result-missing-log.txt")" = "The flow starts from rest" ] ||
            fail "read result: the warning's next line is '$(sed -n 2p "$work/read-result-missing-log.txt")'"
        sleep 1.2
        shot read-result-missing
        cp result.end result
        menuItem 0 6
        sleep 2
        notice=$(grep -E "Window: .* Read result: " ravavu | grep -v ": started$" | tail -1)
        case "$notice" in
        *"Have finished reading 'result': 900 cell values"*) echo "read result: $notice" ;;
        *) fail "read result: '$notice'" ;;
        esac
    fi
    quitProgram
    [ "$rc" = 0 ] || fail "$name: exit status $rc after Quit"
    [ -e kobru.lock ] && fail "$name: Quit left kobru.lock"
done

# 4. Quit, then a new start in the same folder: no take-over of the folder.
#    While it runs, a further start in that folder is refused with a box that
#    says why and what to do (its text on stderr too), and ends with 7.
if start "$work/converged"; then
    waitLog 'Window: .* Start-up run' 90 || fail "second start: no verdict"
    grep -q 'Took over the case folder' ravavu && fail "second start: $(grep 'Took over' ravavu)"
    first=$pid
    firstWid=$wid
    "$kobru" >"$work/in-use.out" 2>&1 &
    second=$!
    b=$(timeout 60 xdotool search --sync --name '^KOBRU 2wx error$' | head -1)
    if [ -n "$b" ]; then
        sleep 1
        X=0 Y=0 WIDTH=0 HEIGHT=0
        eval "$(xdotool getwindowgeometry --shell "$b")"
        import -window root -crop "$((WIDTH + 20))x$((HEIGHT + 55))+$((X > 10 ? X - 10 : 0))+$((Y > 45 ? Y - 45 : 0))" \
            "$work/in-use-box.png"
        xdotool windowactivate --sync "$b" 2>/dev/null
        xdotool key Return
    else
        fail "in use: no box"
    fi
    for _ in $(seq 100); do kill -0 "$second" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$second" 2>/dev/null && { kill -9 "$second"; fail "in use: the refused start did not end"; }
    wait "$second"
    secondRc=$?
    [ "$secondRc" = 7 ] || fail "in use: exit status $secondRc, expected 7"
    grep -q "is in use by another run of KOBRU (process $first)" "$work/in-use.out" ||
        fail "in use: stderr lacks the reason: $(cat "$work/in-use.out")"
    echo "in use: status $secondRc, $(head -1 "$work/in-use.out")"
    pid=$first
    wid=$firstWid
    quitProgram
else
    fail "second start: no main window"
    kill -9 "$pid" 2>/dev/null
fi

# 5. Commands > Stop during the start-up run of a 20,000-cell flume: the
#    notice says the run stopped and at which iteration, and gives it no
#    batch status (kobru_run has no Stop; its 0 means converged).
mkdir -p "$work/stopped"
cd "$work/stopped" || exit 1
awk 'BEGIN { for (i = 1; i <= 101; i++) for (j = 1; j <= 21; j++)
  printf "%d %d %.1f %.1f %.3f 1.0\n", i, j, 2 * (i - 1), j - 1, 0.2 * (101 - i) / 100 }' >koosurf
sed -e 's/^G 1 .*/G 1 103 23 12 1/' -e 's/^F 237 \([12]\) .*/F 237 \1 20.0/' -e 's/^F 91 .*/F 91 100 11/' \
    -e 's/^F 2 .*/F 2 YW/' "$examples/channel/control" >control
if start "$work/stopped"; then
    waitLog '^Iter: ' 120 || fail "stopped: the flow run did not start"
    menuItem 2 5
    waitLog 'Run stopped by the user at iteration' 60 || fail "stopped: no stop line in the log"
    waitLog 'Window: .* Start-up run' 60 || fail "stopped: no verdict in the window's notice"
    notice=$(startupNotice)
    case "$notice" in
    *"kobru_run status"*) fail "stopped: the notice gives a batch status to a stopped run: '$notice'" ;;
    *"Start-up run stopped by the user, not converged"*": Run stopped by the user at iteration"*) echo "stopped: $notice" ;;
    *) fail "stopped: the notice is '$notice'" ;;
    esac
    sleep 1.2
    shot startup-stopped
    quitProgram
else
    fail "stopped: no main window"
    kill -9 "$pid" 2>/dev/null
fi

if [ "$failures" = 0 ]; then
    echo "start-up verdicts: all passed; pictures in $work"
    exit 0
fi
echo "start-up verdicts: $failures failure(s); pictures in $work"
exit 1
