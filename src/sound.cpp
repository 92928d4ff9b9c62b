// The row-clear sound: low-pass filtered white noise with a straight fade to silence,
// made once at start-up and played once per removed row.
#include <stdlib.h>

#include "game.h"

namespace game {

// Makes byte i of a sample of length len from one draw r of the random numbers. The
// fade and the byte are single precision, the filter double rounded to single: the
// bytes must come out the same on every build, so nothing here may be fused.
int sound_byte(unsigned i, unsigned len, int r)
{
    volume = (float)(len - i) / (float)len * 255;
    noise = (float)(noise * 0.75 + ((r & 255) / 255.0 - 0.5) * 0.25);
    float s = noise * volume + 128;
    return (int)s & 255;
}

// Fills the sample. Without a sample the 8192 draws are still made, so that the
// pieces of a game still follow from the seed alone.
void make_clear_sound()
{
    if (!clear_sound) {
        for (int i = 0; i < SOUND_LEN; i++)
            sound_byte((unsigned)i, SOUND_LEN, rand());
        return;
    }
    unsigned char *data = (unsigned char *)clear_sound->data;
    for (unsigned long i = 0; i < clear_sound->len; i++)
        data[i] = (unsigned char)sound_byte((unsigned)i, (unsigned)clear_sound->len, rand());
}

// Full volume, left of centre, 1.6 times the sample's rate, once.
void play_clear_sound()
{
    if (clear_sound)
        play_sample(clear_sound, 255, 55, 1600, 0);
}

}  // namespace game
