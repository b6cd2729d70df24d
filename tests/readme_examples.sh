#!/bin/sh
# Runs every example of README.md, so that none can go stale: each fenced block marked `sh`,
# in the order they stand, in one fresh folder that holds a copy of examples/, with the
# installed names of BIN first on PATH. Each block runs under `set -e` in a shell of its
# own (what a block leaves in the folder, the next finds); the first block that fails
# fails the test, with its text and its output.
#   tests/readme_examples.sh BIN SOURCE_DIR
set -eu
bin=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src/examples" "$work/examples"
blocks=$work/.blocks
mkdir "$blocks"
# One file per block: the lines between ```sh and the next ```.
awk -v dir="$blocks" '
  /^```sh[ \t]*$/ { n++; file = sprintf("%s/%03d.sh", dir, n); inside = 1; next }
  /^```/ && inside { inside = 0; close(file); next }
  inside { print > file }
' "$src/README.md"
count=$(ls "$blocks" | wc -l)
[ "$count" -gt 0 ] || { echo "README.md has no sh example" >&2; exit 1; }
for b in "$blocks"/*.sh; do
  if ! (cd "$work" && PATH="$bin:$PATH" sh -e "$b") >"$work/.out" 2>&1; then
    echo "README example $(basename "$b" .sh) of $count failed:" >&2
    sed 's/^/  | /' "$b" >&2
    echo "its output:" >&2
    tail -n 40 "$work/.out" >&2
    exit 1
  fi
done
echo "the $count README examples ran"
