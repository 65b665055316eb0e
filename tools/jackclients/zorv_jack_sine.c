/* A JACK client that plays the same sine on two output ports, "out_1" and "out_2".
   The sine's period is a whole number of samples and its phase is tied to the
   server's frame clock, so a recorder that knows the frame time of a recorded
   sample knows exactly what was played at that sample.

     zorv_jack_sine <client name> <period in samples> <amplitude>

   Runs until SIGINT or SIGTERM, or until the server goes away (exit status 3). */

#include <jack/jack.h>

#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static jack_client_t* client;
static jack_port_t* ports[2];
static unsigned period;
static float* table;
static volatile sig_atomic_t stopRequested;
static volatile sig_atomic_t serverGone;

static int process(jack_nframes_t nframes, void* arg)
{
    (void) arg;
    const jack_nframes_t first = jack_last_frame_time(client);
    float* out[2] = { jack_port_get_buffer(ports[0], nframes), jack_port_get_buffer(ports[1], nframes) };

    for (jack_nframes_t i = 0; i < nframes; ++i)
    {
        const float v = table[(first + i) % period];
        out[0][i] = v;
        out[1][i] = v;
    }
    return 0;
}

static void onShutdown(void* arg)
{
    (void) arg;
    serverGone = 1;
}

/* The first signal stops cleanly; a second one ends at once, for when the server
   is going down at the same moment and closing the client would wait on it. */
static void onSignal(int sig)
{
    (void) sig;
    if (stopRequested)
        _exit(130);
    stopRequested = 1;
}

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf(stderr, "usage: %s <client name> <period in samples> <amplitude>\n", argv[0]);
        return 2;
    }

    period = (unsigned) strtoul(argv[2], NULL, 10);
    const double amplitude = strtod(argv[3], NULL);
    if (period < 2 || period > 1000000 || ! (amplitude > 0.0 && amplitude <= 1.0))
    {
        fprintf(stderr, "zorv_jack_sine: period must be 2..1000000 samples, amplitude 0..1\n");
        return 2;
    }

    /* The table is what the analyser rebuilds: sample n of the sine is table[n % period]. */
    table = malloc(sizeof(float) * period);
    if (table == NULL)
        return 1;
    for (unsigned n = 0; n < period; ++n)
        table[n] = (float) (amplitude * sin(2.0 * M_PI * (double) n / (double) period));

    jack_status_t status;
    client = jack_client_open(argv[1], JackNoStartServer | JackUseExactName, &status);
    if (client == NULL)
    {
        fprintf(stderr, "zorv_jack_sine: cannot open client '%s' (status 0x%x)\n", argv[1], (unsigned) status);
        return 1;
    }

    ports[0] = jack_port_register(client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    ports[1] = jack_port_register(client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (ports[0] == NULL || ports[1] == NULL)
    {
        fprintf(stderr, "zorv_jack_sine: cannot register ports\n");
        jack_client_close(client);
        return 1;
    }

    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    jack_set_process_callback(client, process, NULL);
    jack_on_shutdown(client, onShutdown, NULL);

    if (jack_activate(client) != 0)
    {
        fprintf(stderr, "zorv_jack_sine: cannot activate\n");
        jack_client_close(client);
        return 1;
    }

    while (! stopRequested && ! serverGone)
        usleep(10000);

    if (serverGone)
        return 3;

    jack_client_close(client);
    free(table);
    return 0;
}
