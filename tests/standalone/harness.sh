# Shared by the standalone program's tests; sourced, not run.
#
# Every process a test starts goes through zh_start, which records its PID; on
# every way out (a passed run, a failed check, a signal) zh_cleanup stops them
# by PID, newest first, and removes the scratch folder. Names are private to
# the run: the X display comes from Xvfb's -displayfd, the JACK server is named
# after this shell's PID and a random suffix, HOME is a fresh folder.
#
# Expects PROGRAM (the standalone program) and TOOLS (folder of zorv_jack_sine
# and zorv_jack_rec) to be set by the caller.

set -u

ZH_WORK=$(mktemp -d "${TMPDIR:-/tmp}/zorv-standalone.XXXXXX")
ZH_PIDS=()
export HOME="$ZH_WORK/home"
mkdir -p "$HOME/.config"
SETTINGS="$HOME/.config/ZORV-DEMO.settings"

zh_log() { echo "[$(date +%H:%M:%S.%N | cut -c1-12)] $*"; }

# True while the process runs; an exited child that was not yet waited for is a zombie.
zh_running()
{
    local state
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ]
}

zh_forget()
{
    local kept=() p
    for p in "${ZH_PIDS[@]}"; do [ "$p" = "$1" ] || kept+=("$p"); done
    ZH_PIDS=("${kept[@]}")
}

# Waits up to $2 seconds for process $1 to end; returns 0 when it did.
zh_wait_exit()
{
    local deadline=$((SECONDS + $2))
    while zh_running "$1"; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.02
    done
    return 0
}

# Stops one process by PID: SIGINT (the program quits cleanly on it and closes its
# JACK client), then SIGTERM, then SIGKILL, two seconds apart; reaps it.
zh_stop()
{
    local pid=$1 sig
    for sig in INT TERM KILL; do
        zh_running "$pid" || break
        kill -"$sig" "$pid" 2>/dev/null
        zh_wait_exit "$pid" 2 && break
    done
    wait "$pid" 2>/dev/null
    zh_forget "$pid"
}

# JACK keeps at most eight servers in a registry in shared memory, and frees the
# entry of a server that was killed only when a server of the same name starts
# again. So after a killed server, start one under its name and stop it properly;
# that also frees the killed server's shared memory.
zh_release_jack_server()
{
    local pid
    grep -qaF ":$JACK_DEFAULT_SERVER:" /dev/shm/jack-shm-registry 2>/dev/null || return 0
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 9>&- >/dev/null 2>&1 &
    pid=$!
    ZH_PIDS+=($pid)
    zh_until 5 jack_lsp
    zh_stop "$pid"
}

zh_cleanup()
{
    local i
    for ((i = ${#ZH_PIDS[@]} - 1; i >= 0; i--)); do
        zh_stop "${ZH_PIDS[i]}"
    done
    if [ -n "${JACKD_PID:-}" ]; then
        zh_release_jack_server
        # What a killed server leaves behind under its own name.
        rm -rf /dev/shm/jack_"$JACK_DEFAULT_SERVER"_* /dev/shm/jack_sem."$(id -u)_$JACK_DEFAULT_SERVER"_* 2>/dev/null
    fi
    rm -rf "$ZH_WORK"
}
trap zh_cleanup EXIT
trap 'zh_log "interrupted"; exit 130' INT TERM HUP

zh_dump_logs()
{
    local f
    for f in "$ZH_WORK"/*.log; do
        [ -s "$f" ] || continue
        echo "---- $(basename "$f") (last lines)"
        grep -v -e '^no message buffer overruns$' -e 'JackShmReadWritePtr' "$f" | tail -n 15
    done
    if [ -f "$SETTINGS" ]; then
        echo "---- $SETTINGS"
        cat "$SETTINGS"
    fi
}

fail()
{
    echo "FAIL: $*"
    zh_dump_logs
    exit 1
}

# zh_start <variable> <log name> <command...>: starts the command in the
# background, records its PID for cleanup and stores it in <variable>.
zh_start()
{
    local var=$1 log=$2
    shift 2
    "$@" 9>&- >"$ZH_WORK/$log.log" 2>&1 &
    ZH_PIDS+=($!)
    printf -v "$var" '%s' $!
}

# Waits up to $1 seconds for the command to succeed, trying every 50 ms.
zh_until()
{
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep "${ZH_POLL:-0.05}"
    done
}

# The same for a JACK query. Every query is a short-lived JACK client, and jackd
# refuses a client that opens while it fails to notify one that is just closing;
# the program's device scan opens such clients. So query seldom, and once the
# program is up rather than while it opens its device.
zh_until_jack()
{
    ZH_POLL=0.3 zh_until "$@"
}

zh_start_xvfb()
{
    local fdfile="$ZH_WORK/display"
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$fdfile" 9>&- >"$ZH_WORK/xvfb.log" 2>&1 &
    ZH_PIDS+=($!)
    XVFB_PID=$!
    zh_until 10 test -s "$fdfile" || fail "Xvfb gave no display"
    export DISPLAY=":$(head -n1 "$fdfile")"
    zh_log "Xvfb on $DISPLAY (pid $XVFB_PID)"
}

# A JACK client's socket is named after the client and the user alone
# (/dev/shm/jack_<client>_<uid>_0), not after its server, so clients of one name
# on two private servers collide while they open: the program's ("ZORV-DEMO",
# "JuceJackDummy") and jack_lsp's ("lsp") names are fixed. Runs with a JACK
# server therefore take turns, across every test run on the machine.
zh_lock_jack()
{
    exec 9>/tmp/zorv-jack-tests.lock
    flock -w 180 9 || fail "another run held the JACK lock for three minutes"
}

zh_start_jackd()
{
    zh_lock_jack
    export JACK_DEFAULT_SERVER="zorv-$$-$RANDOM$RANDOM"
    export JACK_NO_START_SERVER=1
    # Synchronous mode: the dummy driver's cycle waits for the whole graph, so a
    # slow machine delays the audio instead of tearing it.
    zh_start JACKD_PID jackd jackd --no-realtime --sync --timeout 5000 -n "$JACK_DEFAULT_SERVER" \
        -d dummy -r 48000 -p 512
    zh_until 10 jack_lsp || fail "jackd did not come up"
    zh_log "jackd '$JACK_DEFAULT_SERVER' (pid $JACKD_PID)"
}

# True when every named JACK port exists.
zh_ports_exist()
{
    local listing port
    listing=$(jack_lsp 2>/dev/null) || return 1
    for port in "$@"; do
        grep -qxF "$port" <<<"$listing" || return 1
    done
}

# True when the program has no JACK port left.
zh_program_ports_gone()
{
    local listing
    listing=$(jack_lsp 2>/dev/null) || return 1
    ! grep -q '^ZORV-DEMO:' <<<"$listing"
}

# zh_write_settings <xml of the audioSetup value, or empty> <shouldMuteInput 0|1>
zh_write_settings()
{
    cat >"$SETTINGS" <<EOF
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">$1</VALUE>
  <VALUE name="shouldMuteInput" val="$2"/>
</PROPERTIES>
EOF
}

# The JACK device that takes its input from <source client> and plays into <sink client>.
zh_jack_setup()
{
    echo "<DEVICESETUP deviceType=\"JACK\" audioInputDeviceName=\"$1\" audioOutputDeviceName=\"$2\"/>"
}

# A background job of a script starts with SIGINT ignored; the program gets the
# default action back, as from a terminal, until it installs its own handler.
zh_start_program()
{
    zh_start PROGRAM_PID program env --default-signal=INT "$PROGRAM"
    zh_log "program started (pid $PROGRAM_PID)"
}

# The program's top-level window: mapped and titled exactly "ZORV-DEMO".
zh_find_window()
{
    local id
    for id in $(xdotool search --onlyvisible --name '^ZORV-DEMO$' 2>/dev/null); do
        if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' \
            && [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "ZORV-DEMO" ]; then
            WINDOW_ID=$id
            return 0
        fi
    done
    return 1
}

zh_wait_window()
{
    local deadline=$((SECONDS + $1))
    until zh_find_window; do
        zh_running "$PROGRAM_PID" || fail "the program ended before its window showed"
        [ $SECONDS -ge $deadline ] && fail "no mapped window titled ZORV-DEMO within $1 s"
        sleep 0.05
    done
}

# Sends SIGINT and requires exit status 0 within two seconds.
zh_interrupt_program()
{
    local t0 t1 rc
    t0=$(date +%s%N)
    kill -INT "$PROGRAM_PID"
    zh_wait_exit "$PROGRAM_PID" 2 || fail "the program still runs two seconds after SIGINT"
    t1=$(date +%s%N)
    wait "$PROGRAM_PID"
    rc=$?
    zh_forget "$PROGRAM_PID"
    zh_log "program ended $(((t1 - t0) / 1000000)) ms after SIGINT with status $rc"
    [ "$rc" -eq 0 ] || fail "SIGINT ended the program with status $rc"
}
