#!/usr/bin/env bash
# The standalone program as a musician runs it, with real audio through JACK:
# a private Xvfb and jackd (dummy driver), a sine source, the program with a
# fresh HOME whose settings pick the JACK device with the input unmuted, and a
# recorder on its output. Checks the program's ports and their connections, the
# recorded audio (the sine chopped by factory preset 0 at 120 BPM), the window
# and its screenshot, and that SIGINT ends it with status 0 within two seconds.
#
#   plays_jack_audio.sh <program> <jack tools folder> <analyser> <image folder>

PROGRAM=$1
TOOLS=$2
ANALYSE=$3
IMAGES=$4
source "$(dirname "$0")/harness.sh"

PERIOD=96        # 500 Hz at 48 kHz
AMPLITUDE=0.25
# Preset 0's pattern lasts two turns (4 s at 120 BPM); the program's first blocks,
# until its input is unmuted, record as silence. Ten seconds leave room for both.
RECORD_SECONDS=10

mkdir -p "$IMAGES" || fail "cannot create $IMAGES"
rm -f "$IMAGES/standalone-window.png"

zh_start_xvfb
zh_start_jackd
zh_start SINE_PID sine "$TOOLS/zorv_jack_sine" zorv_sine "$PERIOD" "$AMPLITUDE"
zh_start REC_PID rec "$TOOLS/zorv_jack_rec" zorv_rec "$ZH_WORK/recording.raw" "$RECORD_SECONDS"
zh_until_jack 5 zh_ports_exist zorv_sine:out_2 zorv_rec:in_2 || fail "the sine source and the recorder did not register"

zh_write_settings "$(zh_jack_setup zorv_sine zorv_rec)" 0
zh_start_program

# The program opens its audio device before it shows its window.
zh_wait_window 15
zh_log "window $WINDOW_ID mapped, titled '$(xdotool getwindowname "$WINDOW_ID")'"

# JUCE names the program's JACK ports in_1, in_2, out_1, out_2 and connects them
# to the clients its device settings name.
all_connected()
{
    jack_lsp -c 2>/dev/null | awk '
        /^[^ \t]/ { port = $0; next }
        { sub(/^[ \t]+/, ""); linked[port " > " $0] = 1 }
        END {
            exit (("ZORV-DEMO:in_1 > zorv_sine:out_1") in linked && ("ZORV-DEMO:in_2 > zorv_sine:out_2") in linked \
                  && ("ZORV-DEMO:out_1 > zorv_rec:in_1") in linked && ("ZORV-DEMO:out_2 > zorv_rec:in_2") in linked) ? 0 : 1
        }'
}
zh_until_jack 10 zh_ports_exist ZORV-DEMO:in_1 ZORV-DEMO:in_2 ZORV-DEMO:out_1 ZORV-DEMO:out_2 \
    || fail "the program's JACK ports did not appear"
zh_until_jack 5 all_connected || fail "the program's JACK ports are not connected to the source and the recorder"
zh_log "ports: $(jack_lsp ZORV-DEMO | tr '\n' ' ')— connected to zorv_sine and zorv_rec"

zh_wait_exit "$REC_PID" $((RECORD_SECONDS + 15)) || fail "the recorder did not finish"
wait "$REC_PID"
rc=$?
zh_forget "$REC_PID"
[ "$rc" -eq 0 ] || fail "the recorder ended with status $rc"

zh_running "$PROGRAM_PID" || fail "the program ended while it played"
import -window "$WINDOW_ID" "$IMAGES/standalone-window.png" 2>"$ZH_WORK/import.log" \
    || fail "no screenshot of the window"
zh_log "screenshot $IMAGES/standalone-window.png ($(identify -format '%wx%h' "$IMAGES/standalone-window.png"))"

zh_interrupt_program

"$ANALYSE" "$ZH_WORK/recording.raw" "$PERIOD" "$AMPLITUDE" 120 512 || fail "the recording is not the chopped sine"
