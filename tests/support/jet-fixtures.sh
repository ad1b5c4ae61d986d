#!/usr/bin/env bash
# The CTest fixture "jet_files": the tests that read files made by Access need the shared folder
# they are read from in place. Without it, this one line says so and CTest runs none of them.
#   jet-fixtures.sh FOLDER
[ -d "$1" ] && exit 0
echo "missing folder $1: the Jet files made by Access that these tests read (configure with -DCORVALT_SHARED_DIR=...)" >&2
exit 1
