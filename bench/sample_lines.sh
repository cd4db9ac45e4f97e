#!/bin/bash
# Runs the sample examples/channel with control lines added (later lines of a
# data set replace the sample's own) and prints what the user guide's tables
# of the sample quote: the outer iterations (the second line of result.end),
# how the run ended (the log's last word on it), the inlet water level (the
# middle of the inlet row of koosurf.t) and the exit status of kobru_run.
# The sample is small (900 cells), so even a run to its K 1 limit of 10,000
# outer iterations is short.
#
#   bench/sample_lines.sh [--drop KEY]... [--line "TEXT"]... [--keep DIR]
#       [--compare DIR] [--build DIR]
#
#   --drop KEY    remove the sample's lines of a data set (--drop "K 3")
#   --line TEXT   a control line added to the copy of the sample
#   --keep DIR    run the copy in DIR (made, kept) instead of a temp folder
#   --compare DIR also print, per field of result.end, the largest difference
#                 from DIR/result.end (a run kept with --keep) over the largest
#                 value of that field there, and the largest difference of
#                 the water levels of koosurf.t
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lines=(); drops=(); keep=""; compare=""; build=$here/../build
while [ $# -gt 0 ]; do
    case $1 in
        --line) lines+=("$2"); shift 2 ;;
        --drop) drops+=("$2"); shift 2 ;;
        --keep) keep=$2; shift 2 ;;
        --compare) compare=$2; shift 2 ;;
        --build) build=$(cd "$2" && pwd); shift 2 ;;
        *) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2; exit 64 ;;
    esac
done
if [ -n "$keep" ]; then
    [ ! -e "$keep" ] || { echo "sample_lines.sh: $keep exists" >&2; exit 64; }
    dir=$keep
else
    dir=$(mktemp -d "${TMPDIR:-/tmp}/kobru_sample.XXXXXX")
    trap 'rm -rf "$dir"' EXIT
    rmdir "$dir"
fi
cp -r "$here/../examples/channel" "$dir"
# H writes koosurf.t, the water levels the run ends on.
sed -i 's/^F 2 .*/F 2 YWHX/' "$dir/control"
for d in "${drops[@]}"; do
    awk -v d="$d" 'index($0, d " ") != 1' "$dir/control" > "$dir/control.new"
    mv "$dir/control.new" "$dir/control"
done
for l in "${lines[@]}"; do echo "$l" >> "$dir/control"; done
status=0
(cd "$dir" && "$build/kobru_run" > /dev/null 2>&1) || status=$?
echo "case folder        $dir$( [ -n "$keep" ] && echo " (kept)" || echo " (removed at the end; --keep keeps one)")"
for d in "${drops[@]}"; do echo "sample's removed   $d"; done
for l in "${lines[@]}"; do echo "line added         $l"; done
echo "outer iterations   $( [ -f "$dir/result.end" ] && sed -n 's/^Results, iter = *//p' "$dir/result.end" || echo -)"
echo "end                $(grep -E '^Solution (converged|not converged|diverged)' "$dir/ravavu" | tail -1 || true)"
echo "inlet level        $( [ -f "$dir/koosurf.t" ] && awk '$1 == 1 { z[$2] = $6; n++ }
    END { printf "%.4f m", (z[int((n + 1) / 2)] + z[int(n / 2) + 1]) / 2 }' "$dir/koosurf.t" || echo -)"
echo "exit status        $status"
if [ -n "$compare" ] && [ -f "$dir/result.end" ]; then
    awk 'FNR == 1 { f++ } $1 != "C" { next }
        f == 1 { for (c = 3; c <= 8; c++) { a[$2, c] = $c; if ((v = $c < 0 ? -$c : $c) > m[c]) m[c] = v } }
        f == 2 { for (c = 3; c <= 8; c++) { d = $c - a[$2, c]; if (d < 0) d = -d; if (d > x[c]) x[c] = d } }
        END { split("u v w k epsilon p", n, " ")
              for (c = 3; c <= 8; c++) printf "difference %-7s %.2g of its largest value\n", n[c - 2], x[c] / m[c] }' \
        "$compare/result.end" "$dir/result.end"
    awk 'FNR == 1 { f++ } f == 1 { z[$1, $2] = $6; next }
        { d = $6 - z[$1, $2]; if (d < 0) d = -d; if (d > x) x = d }
        END { printf "difference level  %.2g m at most\n", x }' "$compare/koosurf.t" "$dir/koosurf.t"
fi
