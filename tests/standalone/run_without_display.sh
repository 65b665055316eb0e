#!/usr/bin/env bash
# make run on a machine without a display: tools/run-standalone.sh must say so in
# one line, naming the way to start the program under Xvfb, and return at once
# instead of starting (or hanging) the program. Once with no DISPLAY at all, once
# with a DISPLAY that names no server.
#   run_without_display.sh <run-standalone.sh> <program>
set -u
RUN=$1
PROGRAM=$2
status=0
for display in "" ":$((900 + RANDOM % 90))"; do
    start=$SECONDS
    if [ -n "$display" ]; then setting=(DISPLAY="$display"); else setting=(-u DISPLAY); fi
    output=$(env -u WAYLAND_DISPLAY "${setting[@]}" timeout 20 bash "$RUN" "$PROGRAM" 2>&1)
    rc=$?
    lines=$(printf '%s\n' "$output" | grep -c .)
    echo "DISPLAY='${display}': status $rc after $((SECONDS - start)) s: $output"
    if [ "$rc" -eq 124 ]; then
        echo "FAIL: it hung"; status=1
    elif [ "$rc" -eq 0 ] || [ "$lines" -ne 1 ] || ! grep -q "xvfb-run -a $PROGRAM" <<<"$output"; then
        echo "FAIL: expected one line naming 'xvfb-run -a $PROGRAM' and a failure status"; status=1
    fi
done
exit $status
