#!/usr/bin/env bash
# Runs one command under a private Xvfb server and stops the server on every way out.
#   tools/with-xvfb.sh <command> [args...]
set -u
fdfile=$(mktemp)
exec 3>"$fdfile"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xpid=$!
exec 3>&-
cleanup() { kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null; rm -f "$fdfile"; }
trap cleanup EXIT INT TERM
for _ in $(seq 1 100); do
    [ -s "$fdfile" ] && break
    kill -0 "$xpid" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.05
done
display=$(head -n1 "$fdfile")
[ -n "$display" ] || { echo "Xvfb gave no display" >&2; exit 1; }
export DISPLAY=":$display"
"$@"
