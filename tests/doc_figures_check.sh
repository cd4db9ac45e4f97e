#!/usr/bin/env bash
# The figure check (tools/doc_figures) on a few Markdown files made for it:
# a figure whose command gives the written value holds, one whose command
# gives another value is listed as moved, a marker whose value the text does
# not hold is named by --check, and each exit status says so.
set -uo pipefail
tool="$(dirname "$0")/../tools/doc_figures"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0

page() {  # name, the value the text writes, the value the marker expects, what the command prints
    cat > "$dir/$1.md" <<EOF
The answer is $2 and pi 3.14.
<!-- figure $1
run: echo "answer $4 pi 3.1416"
find: answer (\\d+) pi ([0-9.]+)
value: $3 3.14
-->
EOF
}
expect() {  # what, the status wanted, the text wanted, the command...
    local what=$1 status=$2 text=$3
    shift 3
    local out
    out=$("$@" 2>&1)
    local got=$?
    if [ "$got" != "$status" ] || ! grep -q -- "$text" <<<"$out"; then
        echo "FAIL: $what: exit status $got (wanted $status), output:"
        echo "$out"
        fail=1
    fi
}

page held 42 42 42
page moved 42 42 41
page faulty 42 43 42
expect "a figure that holds" 0 "^held .*held.md:2 held: 42 3.14" python3 "$tool" "$dir/held.md"
expect "a figure that moved" 1 "^MOVED .*moved.md:2 moved: the page 42 3.14, measured 41 3.1416" python3 "$tool" "$dir/moved.md"
expect "a value the text does not hold" 1 "faulty: marker: value 43 is not in the text" python3 "$tool" --check "$dir/faulty.md"
expect "--check runs nothing" 0 "1 figures marked, 0 with a faulty marker" python3 "$tool" --check "$dir/moved.md"
[ $fail = 0 ] && echo "doc_figures_check: held, moved and faulty markers told apart"
exit $fail
