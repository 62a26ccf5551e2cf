#!/usr/bin/env bash
# Unpacks a release archive into a fresh copy of examples/demo-project, as a
# user unpacks it into their project folder: the launcher lands beside
# tools/build_all.py. What runs of the demo leave in the source tree (play/,
# .tools/, build trees) is not copied.
#
#   scripts/unpack-release.sh ARCHIVE DEST
#     ARCHIVE  kvr-collection-<version>-linux-x86_64.tar.gz or ...-windows-x64.zip
#     DEST     folder to create; must not exist yet
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 ARCHIVE DEST" >&2; exit 2; }
archive=$1 dest=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
demo="$here/../examples/demo-project"
[ -f "$archive" ] || { echo "unpack-release: no archive $archive" >&2; exit 1; }
[ ! -e "$dest" ] || { echo "unpack-release: $dest exists already" >&2; exit 1; }

mkdir -p "$dest"
(cd "$demo" && tar -cf - --exclude=./play --exclude=./.tools --exclude='./games/*/build-*' \
   --exclude=./android/app/jni --exclude=__pycache__ .) | tar -xf - -C "$dest"
case "$archive" in
  *.tar.gz) tar -xzf "$archive" -C "$dest" ;;
  # Python's zipfile: unzip is not installed everywhere.
  *.zip) python3 -m zipfile -e "$archive" "$dest" ;;
  *) echo "unpack-release: unknown archive type $archive" >&2; exit 1 ;;
esac
[ -f "$dest/tools/build_all.py" ] || { echo "unpack-release: $dest has no tools/build_all.py" >&2; exit 1; }
