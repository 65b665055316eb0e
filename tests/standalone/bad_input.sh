#!/usr/bin/env bash
# The standalone program when its audio goes wrong: it must stay up (window
# mapped, process running) or end cleanly, and SIGINT must still end it with
# status 0 within two seconds. One case per run:
#
#   bad_input.sh <case> <program> <jack tools folder>
#
#   no-audio-device   no settings file and no JACK server (no device at all)
#   jack-missing      the settings pick JACK, but no JACK server runs
#   device-gone       the settings name JACK clients that do not exist
#   alsa-device-gone  the settings name an ALSA device that does not exist
#   jackd-dies        jackd is killed while the program plays through it
#   sigint-at-start   SIGINT at several moments of start-up

CASE=$1
PROGRAM=$2
TOOLS=$3
source "$(dirname "$0")/harness.sh"

STAY_SECONDS=2

# The program must still run, with its window mapped, for a while longer.
stays_up()
{
    local deadline=$((SECONDS + STAY_SECONDS))
    while [ $SECONDS -lt $deadline ]; do
        zh_running "$PROGRAM_PID" || fail "the program ended: $1"
        sleep 0.1
    done
    zh_find_window || fail "the window is gone: $1"
    zh_log "still up ${STAY_SECONDS} s after: $1"
}

start_source_and_sink()
{
    zh_start SINE_PID sine "$TOOLS/zorv_jack_sine" zorv_sine 96 0.25
    zh_start REC_PID rec "$TOOLS/zorv_jack_rec" zorv_rec "$ZH_WORK/recording.raw" 60
    zh_until_jack 5 zh_ports_exist zorv_sine:out_2 zorv_rec:in_2 || fail "the sine source and the recorder did not register"
}

zh_start_xvfb

case "$CASE" in
no-audio-device)
    export JACK_DEFAULT_SERVER="zorv-none-$$-$RANDOM" JACK_NO_START_SERVER=1
    zh_start_program
    zh_wait_window 15
    stays_up "start-up without any audio device"
    zh_interrupt_program
    ;;

jack-missing)
    export JACK_DEFAULT_SERVER="zorv-none-$$-$RANDOM" JACK_NO_START_SERVER=1
    zh_write_settings "$(zh_jack_setup zorv_sine zorv_rec)" 0
    zh_start_program
    zh_wait_window 15
    stays_up "start-up with JACK chosen and no JACK server"
    zh_interrupt_program
    ;;

device-gone)
    zh_start_jackd
    zh_write_settings "$(zh_jack_setup zorv_gone_source zorv_gone_sink)" 0
    zh_start_program
    zh_wait_window 15
    stays_up "start-up with a JACK device that is gone"
    zh_log "the program's ports: $(jack_lsp 2>/dev/null | grep '^ZORV-DEMO:' | tr '\n' ' ')"
    zh_interrupt_program
    ;;

alsa-device-gone)
    export JACK_DEFAULT_SERVER="zorv-none-$$-$RANDOM" JACK_NO_START_SERVER=1
    zh_write_settings '<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Zorv Gone USB" audioInputDeviceName="Zorv Gone USB" audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>' 0
    zh_start_program
    zh_wait_window 15
    stays_up "start-up with an ALSA device that is gone"
    zh_interrupt_program
    ;;

jackd-dies)
    zh_start_jackd
    start_source_and_sink
    zh_write_settings "$(zh_jack_setup zorv_sine zorv_rec)" 0
    zh_start_program
    zh_wait_window 15
    zh_until_jack 10 zh_ports_exist ZORV-DEMO:out_2 || fail "the program's JACK ports did not appear"
    sleep 0.5
    kill -KILL "$JACKD_PID"
    wait "$JACKD_PID" 2>/dev/null
    zh_forget "$JACKD_PID"
    zh_log "jackd killed"
    stays_up "jackd died under it"
    zh_interrupt_program
    ;;

sigint-at-start)
    # Early on the program may not yet have taken over SIGINT from the default
    # action, which ends it by the signal; that is a clean end too. Later it must
    # exit with status 0. Either way within two seconds, never a hang.
    zh_start_jackd
    start_source_and_sink
    zh_write_settings "$(zh_jack_setup zorv_sine zorv_rec)" 0
    for delay in 0 0.01 0.05 0.15 0.3 0.6 1.0; do
        # No fork between the start and the signal: the first run signals as early as can be.
        zh_start PROGRAM_PID program env --default-signal=INT "$PROGRAM"
        [ "$delay" = 0 ] || sleep "$delay"
        kill -INT "$PROGRAM_PID"
        t0=${EPOCHREALTIME/[.,]/}
        zh_wait_exit "$PROGRAM_PID" 2 || fail "the program still runs two seconds after SIGINT at ${delay} s"
        t1=${EPOCHREALTIME/[.,]/}
        wait "$PROGRAM_PID"
        rc=$?
        zh_forget "$PROGRAM_PID"
        zh_log "SIGINT ${delay} s after start: ended after $(((t1 - t0) / 1000)) ms, status $rc"
        [ "$rc" -eq 0 ] || [ "$rc" -eq 130 ] || fail "SIGINT at ${delay} s ended the program with status $rc"
        # Every run leaves the JACK graph as it found it: no ports of the program remain.
        zh_until_jack 5 zh_program_ports_gone || fail "the program's ports outlived it"
        sleep 0.3
    done
    ;;

*)
    fail "unknown case '$CASE'"
    ;;
esac
