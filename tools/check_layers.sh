#!/usr/bin/env bash
# Checks that every include of the core points down the order of its
# subsystems (core/README.md): a file of core/<sub> may include headers of
# core/<sub> and of the subsystems before it in ORDER, never of one after it;
# no file of the core includes the windows (gui/), the window library (wx/)
# or a path out of its directory (../). Prints each offending file and
# include; exit status 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

ORDER=(model input linsolve grid surface results flow sediment morphology run)

declare -A rank
for i in "${!ORDER[@]}"; do rank[${ORDER[$i]}]=$i; done

status=0
fail() {
    echo "$1"
    status=1
}

for dir in core/*/; do
    sub=$(basename "$dir")
    [ -n "${rank[$sub]:-}" ] || fail "$dir: not in the subsystem order of tools/check_layers.sh"
done

include='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]*)[">]'
while IFS= read -r hit; do
    file=${hit%%:*}
    line=${hit#*:}
    [[ $line =~ $include ]] || continue
    target=${BASH_REMATCH[1]}
    sub=${file#core/}
    sub=${sub%%/*}
    case $target in
    core/*/*)
        to=${target#core/}
        to=${to%%/*}
        if [ -z "${rank[$to]:-}" ] || [ "${rank[$to]}" -gt "${rank[$sub]:--1}" ]; then
            fail "$file: $line (core/$sub may not include core/$to)"
        fi
        ;;
    gui/* | wx/* | ../* | */../*)
        fail "$file: $line (the core includes no window code and nothing outside core/)"
        ;;
    esac
done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include' core --include='*.h' --include='*.hpp' --include='*.inc' --include='*.cpp')

[ "$status" = 0 ] && echo "check_layers: every include of core/ points down: ${ORDER[*]}"
exit "$status"
