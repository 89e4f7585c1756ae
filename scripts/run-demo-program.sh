#!/usr/bin/env bash
# Runs the program on a demo folder and returns once no copy of it runs on
# that folder any more: the program starts itself again after an update or a
# file download (the reference server sends the distributor's logo and icon
# on the first start), and the demo's server and display must outlive the
# first copy.
set -uo pipefail
EXE=$(readlink -f "$1")
FOLDER=$2
running() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$EXE" ] || continue
    tr '\0' '\n' < "$p/environ" 2>/dev/null | grep -qxF "QUORVEL_HOME=$FOLDER" && return 0
  done
  return 1
}
"$EXE"
code=$?
# A restarted copy is started just before the first one ends.
sleep 2
while running; do sleep 1; done
exit $code
