#!/usr/bin/env bash
# Checks that every relative link of the Markdown files points at a file that
# exists, and a link with #anchor at a heading of that file (the anchor as
# GitHub makes it: lower case, punctuation dropped, blanks as hyphens, -1, -2
# for repeated headings; letters beyond ASCII are kept as they are). Links inside code (fenced blocks, indented blocks,
# `code`) and links with a scheme (https:, mailto:) are not checked.
# Without arguments: README.md and every Markdown file under docs/, core/,
# gui/, bench/, tests/, tools/ and examples/ of the project; with arguments:
# those files (paths from the current folder).
# Prints each broken link as file:line: target (reason); exit status 1 when
# there is one.
set -euo pipefail

if [ $# -gt 0 ]; then
    files=("$@")
else
    cd "$(dirname "$0")/.."
    mapfile -t files < <(
        ls README.md
        find docs core gui bench tests tools examples -name '*.md' 2>/dev/null | sort
    )
fi

# Prints the Markdown text of a file with code blanked out, line for line
# (so line numbers stay): fenced blocks, indented blocks after a blank line,
# and inline code spans.
prose() {
    awk '
        /^ ? ? ?(```|~~~)/ { fence = !fence; print ""; next }
        fence { print ""; next }
        /^(    |\t)/ && (blank || code) { code = 1; print ""; next }
        { code = 0; blank = ($0 ~ /^[[:space:]]*$/) }
        { line = $0; gsub(/`[^`]*`/, "", line); print line }
    ' "$1"
}

# Prints "line<TAB>target" for every inline link [text](target "title").
links() {
    prose "$1" | awk '{
        rest = $0
        while (match(rest, /\]\([^) \t]+/)) {
            print NR "\t" substr(rest, RSTART + 2, RLENGTH - 2)
            rest = substr(rest, RSTART + RLENGTH)
        }
    }'
}

# Prints the anchor of every heading of a Markdown file.
anchors() {
    prose "$1" | awk '
        /^#+[ \t]/ {
            h = tolower($0)
            sub(/^#+[ \t]+/, "", h)
            sub(/[ \t]+#*[ \t]*$/, "", h)
            gsub(/[^a-z0-9 _\200-\377-]/, "", h)
            gsub(/ /, "-", h)
            n = seen[h]++
            print (n ? h "-" n : h)
        }'
}

# The anchors of each linked file, found once.
declare -A anchorsOf
hasAnchor() {
    [ -n "${anchorsOf[$1]+set}" ] || anchorsOf[$1]=$'\n'$(anchors "$1")$'\n'
    [[ ${anchorsOf[$1]} == *$'\n'"$2"$'\n'* ]]
}

status=0
count=0
for file in "${files[@]}"; do
    dir=$(dirname "$file")
    while IFS=$'\t' read -r line target; do
        [[ $target =~ ^[a-zA-Z][a-zA-Z0-9+.-]*: ]] && continue
        count=$((count + 1))
        path=${target%%#*}
        anchor=""
        [[ $target == *"#"* ]] && anchor=${target#*#}
        if [ -z "$path" ]; then
            resolved=$file
        else
            resolved=$dir/$path
        fi
        if [ ! -e "$resolved" ]; then
            echo "$file:$line: $target (no such file)"
            status=1
        elif [ -n "$anchor" ] && [[ $resolved == *.md ]] && ! hasAnchor "$resolved" "$anchor"; then
            echo "$file:$line: $target (no heading with this anchor in $resolved)"
            status=1
        fi
    done < <(links "$file")
done

[ "$status" = 0 ] && echo "check_doc_links: the ${count} relative links of ${#files[@]} Markdown files point at files that exist"
exit "$status"
