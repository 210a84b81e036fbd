#!/bin/sh
# Runs the host programs on a scratch copy of the sample data; the samples
# themselves are never changed.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rask-demo.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp "$top/examples/drive_c/CONFIG.SYS" "$scratch/"
export DOS_DRIVE_C="$scratch"

show() { echo "== $1"; tr -d '\r' < "$scratch/CONFIG.SYS"; echo; }

show "C:\\CONFIG.SYS before"
"$build/rask" 2
echo "rask 2: status $?"
show "C:\\CONFIG.SYS after 'rask 2' (block 2 active, the rest remarked)"
"$build/rask" remove
echo "rask remove: status $?"
show "C:\\CONFIG.SYS after 'rask remove'"
if cmp -s "$top/examples/drive_c/CONFIG.SYS" "$scratch/CONFIG.SYS"; then
	echo "rask remove gave the file back byte for byte."
fi

# ENVLIFT on a freshly made memory image: the driver chose block 2 and
# listed TEMP=C:\TMP.
export DOS_MEMORY="$scratch/MEMORY.IMG"
"$build/dosmem" make "$DOS_MEMORY" -s 2 -l 'TEMP=C:\TMP'
echo
echo "== memory before envlift"
"$build/dosmem" show "$DOS_MEMORY"
status=0
"$build/envlift" || status=$?
echo "envlift: status $status"
echo "== memory after envlift"
"$build/dosmem" show "$DOS_MEMORY"
