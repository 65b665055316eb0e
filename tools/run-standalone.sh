#!/usr/bin/env bash
# Starts the standalone program, or says in one line why it cannot.
set -u
program="$1"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: start it under a virtual one with  xvfb-run -a $program"
    exit 1
fi
exec "$program"
