#!/bin/sh
# check_tree.sh DIR MANIFEST: DIR holds exactly the files MANIFEST lists,
# each with its digest.
set -eu
[ -d "$1" ] || { echo "check_tree: $1 missing" >&2; exit 1; }
want=$(wc -l <"$2")
have=$(find "$1" -type f | wc -l)
[ "$want" = "$have" ] || { echo "check_tree: $have files in $1, $want expected" >&2; exit 1; }
cd "$1" && sha256sum --quiet --strict -c "$2"
