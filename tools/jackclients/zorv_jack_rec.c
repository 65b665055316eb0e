/* A JACK client that records its two input ports, "in_1" and "in_2", into a file.
   Recording starts at the first cycle in which in_1 is connected and lasts the
   given number of seconds; the file then holds what came in, together with the
   server's frame time of the first recorded sample, so that it can be lined up
   against a source whose output is a function of the frame time.

     zorv_jack_rec <client name> <output file> <seconds>

   File layout (little endian): "ZREC", uint32 sample rate, uint32 channels (2),
   uint32 0, uint64 frame time of the first frame, uint64 frames, then the frames
   as interleaved 32-bit floats.

   Exit status 0 once the file is written; 3 when the server went away first
   (whatever was recorded is still written); SIGINT or SIGTERM end the recording
   early and write what there is. */

#include <jack/jack.h>

#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static jack_client_t* client;
static jack_port_t* ports[2];
static float* frames;
static uint64_t capacity;
static atomic_uint_fast64_t recorded;
static atomic_uint_fast64_t firstFrame;
static atomic_int started;
static volatile sig_atomic_t stopRequested;
static atomic_int serverGone;

static int process(jack_nframes_t nframes, void* arg)
{
    (void) arg;
    if (! atomic_load(&started))
    {
        if (jack_port_connected(ports[0]) <= 0)
            return 0;
        atomic_store(&firstFrame, (uint64_t) jack_last_frame_time(client));
        atomic_store(&started, 1);
    }

    const float* in[2] = { jack_port_get_buffer(ports[0], nframes), jack_port_get_buffer(ports[1], nframes) };
    uint64_t done = atomic_load(&recorded);
    for (jack_nframes_t i = 0; i < nframes && done < capacity; ++i, ++done)
    {
        frames[2 * done] = in[0][i];
        frames[2 * done + 1] = in[1][i];
    }
    atomic_store(&recorded, done);
    return 0;
}

static void onShutdown(void* arg)
{
    (void) arg;
    atomic_store(&serverGone, 1);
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

static int writeFile(const char* path, uint32_t sampleRate)
{
    FILE* f = fopen(path, "wb");
    if (f == NULL)
    {
        fprintf(stderr, "zorv_jack_rec: cannot write %s\n", path);
        return 0;
    }
    const uint32_t head[4] = { 0x4345525Au /* "ZREC" */, sampleRate, 2, 0 };
    const uint64_t where[2] = { atomic_load(&firstFrame), atomic_load(&recorded) };
    int ok = fwrite(head, sizeof head, 1, f) == 1 && fwrite(where, sizeof where, 1, f) == 1
             && fwrite(frames, sizeof(float) * 2, (size_t) where[1], f) == (size_t) where[1];
    ok = (fclose(f) == 0) && ok;
    return ok;
}

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf(stderr, "usage: %s <client name> <output file> <seconds>\n", argv[0]);
        return 2;
    }

    const double seconds = strtod(argv[3], NULL);
    if (! (seconds > 0.0 && seconds <= 600.0))
    {
        fprintf(stderr, "zorv_jack_rec: seconds must be 0..600\n");
        return 2;
    }

    jack_status_t status;
    client = jack_client_open(argv[1], JackNoStartServer | JackUseExactName, &status);
    if (client == NULL)
    {
        fprintf(stderr, "zorv_jack_rec: cannot open client '%s' (status 0x%x)\n", argv[1], (unsigned) status);
        return 1;
    }

    const uint32_t sampleRate = jack_get_sample_rate(client);
    capacity = (uint64_t) (seconds * sampleRate);
    frames = calloc((size_t) capacity * 2, sizeof(float));
    ports[0] = jack_port_register(client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    ports[1] = jack_port_register(client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (frames == NULL || ports[0] == NULL || ports[1] == NULL)
    {
        fprintf(stderr, "zorv_jack_rec: cannot allocate the recording or register ports\n");
        jack_client_close(client);
        return 1;
    }

    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    jack_set_process_callback(client, process, NULL);
    jack_on_shutdown(client, onShutdown, NULL);

    if (jack_activate(client) != 0)
    {
        fprintf(stderr, "zorv_jack_rec: cannot activate\n");
        jack_client_close(client);
        return 1;
    }

    while (! stopRequested && ! atomic_load(&serverGone) && atomic_load(&recorded) < capacity)
        usleep(10000);

    const int gone = atomic_load(&serverGone);
    if (! gone)
        jack_deactivate(client);

    const int ok = writeFile(argv[2], sampleRate);
    if (! gone)
        jack_client_close(client);
    free(frames);
    return ! ok ? 1 : gone ? 3 : 0;
}
