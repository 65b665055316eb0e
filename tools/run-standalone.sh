#!/usr/bin/env bash
# Starts the standalone program on this desktop with the user's own audio settings
# (JUCE keeps them in ~/.config/ZORV-DEMO.settings), or says in one line why it
# cannot and how to start it under a virtual display. The program needs an X
# display: without one JUCE 7 crashes at start-up.
#   tools/run-standalone.sh <program>
set -u
program=${1:?usage: run-standalone.sh <program>}
if [ ! -x "$program" ]; then
    echo "run-standalone.sh: $program is not built" >&2
    exit 1
fi
# A DISPLAY that names no reachable server counts as none (a stale ssh forward, say).
if [ -z "${DISPLAY:-}" ] || { command -v xdpyinfo >/dev/null && ! timeout 5 xdpyinfo >/dev/null 2>&1; }; then
    echo "No X display${DISPLAY:+ at $DISPLAY}; start the program under a virtual one with: xvfb-run -a $program" >&2
    exit 1
fi
exec "$program"
