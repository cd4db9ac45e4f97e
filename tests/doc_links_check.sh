#!/usr/bin/env bash
# Runs tools/check_doc_links.sh on a small set of Markdown files made here and
# checks that it names exactly the broken links: a missing file, a missing
# anchor, a missing file behind ../, and not the good links nor the ones in
# code or with a scheme.
set -euo pipefail
check=$(cd "$(dirname "$0")/.." && pwd)/tools/check_doc_links.sh
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/docs"
cat >"$dir/docs/guide.md" <<'EOF'
# The guide

## Flood waves (F 36 50)

## Mends

## Mends

Back to [the top](../README.md), [waves](#flood-waves-f-36-50), [second](#mends-1).
Broken: [gone](../gone.md) and [no anchor](../README.md#nowhere).
EOF
cat >"$dir/README.md" <<'EOF'
# Top

See [the guide](docs/guide.md), [its waves](docs/guide.md#flood-waves-f-36-50) and
[the folder](docs/) and [the web](https://example.org/missing.md).
A [missing one](docs/missing.md "with a title").

    [in an indented block](nothing.md)

```
[in a fence](nothing.md)
```

Inline `[in code](nothing.md)` is not a link.
EOF

status=0
out=$(cd "$dir" && bash "$check" README.md docs/guide.md) && status=0 || status=$?
expected="README.md:5: docs/missing.md (no such file)
docs/guide.md:10: ../gone.md (no such file)
docs/guide.md:10: ../README.md#nowhere (no heading with this anchor in docs/../README.md)"
if [ "$status" != 1 ] || [ "$out" != "$expected" ]; then
    echo "check_doc_links.sh gave status $status and:"
    echo "$out"
    echo "expected status 1 and:"
    echo "$expected"
    exit 1
fi
echo "check_doc_links.sh names exactly the three broken links"
