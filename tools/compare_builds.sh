#!/usr/bin/env bash
# Compares what two builds made, byte for byte: pairs of files, or pairs of
# folders whose files are compared name by name. Where they differ,
# diffoscope shows how (its first 200 lines). Exit status 1 if any differ.
#   tools/compare_builds.sh FIRST SECOND [FIRST SECOND ...]
set -uo pipefail
(($# >= 2 && $# % 2 == 0)) || { echo "usage: $0 FIRST SECOND [FIRST SECOND ...]" >&2; exit 64; }

compared=0 differ=0
compare() {  # first second
  compared=$((compared + 1))
  if ! cmp -s "$1" "$2"; then
    differ=$((differ + 1))
    echo "NOT REPRODUCIBLE: $1 and $2 differ" >&2
    if command -v diffoscope >/dev/null; then
      diffoscope --text - "$1" "$2" 2>&1 | head -n 200 >&2
    fi
  fi
}

while (($#)); do
  first=$1 second=$2
  shift 2
  if [[ -d $first ]]; then
    names=$( (cd "$first" && find . -type f -printf '%P\n'; cd "$second" && find . -type f -printf '%P\n') | sort -u)
    while IFS= read -r name; do
      compare "$first/$name" "$second/$name"
    done <<<"$names"
  else
    compare "$first" "$second"
  fi
done
if ((differ)); then
  echo "Reproducible builds: $differ of $compared files differ between two folders" >&2
  exit 1
fi
echo "Reproducible builds: $compared files are the same bytes from two folders"
