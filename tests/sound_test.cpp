// The row-clear sound: its bytes from scripted draws, the draws the synthesis takes
// from the shared generator, and its playback.
#include "support.h"

#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

using namespace game;
using namespace test;

constexpr unsigned LEN = SOUND_LEN;

// The bytes of a whole sample made from the draws that draw(i) scripts for each
// position, from a filter at rest.
struct Bytes {
    int at[LEN];
};

template <class Draw>
Bytes synthesize(Draw draw)
{
    Bytes b;
    noise = 0.0f;
    for (unsigned i = 0; i < LEN; i++)
        b.at[i] = sound_byte(i, LEN, draw(i));
    return b;
}

std::string span(const Bytes &b, unsigned from, unsigned count)
{
    std::string text;
    for (unsigned i = from; i < from + count; i++)
        text += (text.empty() ? "" : " ") + std::to_string(b.at[i]);
    return text;
}

int first_position_of(const Bytes &b, int value)
{
    for (unsigned i = 0; i < LEN; i++) {
        if (b.at[i] == value)
            return (int)i;
    }
    return -1;
}

class SoundTest : public GameTest {};

// Only the low byte of a draw counts: the scripted draws carry other bits above it.
TEST_F(SoundTest, SteadyDrawsSwingToOneSideAndFadeToTheMiddle)
{
    const struct {
        const char *what;
        int low;
        const char *begins;
        int extreme, extreme_at;   // the first position that reaches the extreme
        int lo, hi;                // where every byte stays
        int last;                  // the last 64 bytes, where volume is below 2
        int before_last;           // position 8127, volume just above 2
    } cases[] = {
        {"low bytes 255", 255, "159 183 201 215 225 232 238 242", 255, 23, 128, 255, 128,
         129},
        {"low bytes 0", 0, "96 72 54 40 30 23 17 13", 0, 23, 0, 127, 127, 126},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = synthesize([&](unsigned i) { return (int)(i << 8) | c.low; });
        EXPECT_EQ(span(b, 0, 8), c.begins);
        EXPECT_EQ(first_position_of(b, c.extreme), c.extreme_at);
        for (unsigned i = 0; i < LEN; i++) {
            ASSERT_GE(b.at[i], c.lo) << "position " << i;
            ASSERT_LE(b.at[i], c.hi) << "position " << i;
        }
        EXPECT_EQ(b.at[8127], c.before_last);
        for (unsigned i = LEN - 64; i < LEN; i++)
            ASSERT_EQ(b.at[i], c.last) << "position " << i;
    }
}

TEST_F(SoundTest, AlternatingDrawsAlternateAboutTheMiddleToTheEnd)
{
    Bytes b = synthesize([](unsigned i) { return i % 2 ? 0x4300 : 0x12ff; });
    EXPECT_EQ(span(b, 0, 8), "159 120 153 115 150 113 148 111");
    // Near the end the filter swings about 0.07 either way and the volume is below 8,
    // so each byte lands just on its side of the middle.
    for (unsigned i = LEN - 256; i < LEN; i++)
        ASSERT_EQ(b.at[i], i % 2 ? 127 : 128) << "position " << i;
}

// 128 / 255 is a shade above a half, and its lift stays under half a level.
TEST_F(SoundTest, LowByte128IsSilence)
{
    Bytes b = synthesize([](unsigned i) { return (int)(i << 8) | 128; });
    for (unsigned i = 0; i < LEN; i++)
        ASSERT_EQ(b.at[i], 128) << "position " << i;
    EXPECT_GT(noise, 0.0f);
}

TEST_F(SoundTest, FadeRunsFromFullAtTheFirstPositionToOneStepAtTheLast)
{
    sound_byte(0, LEN, 0);
    EXPECT_EQ(volume, 255.0f);
    sound_byte(LEN - 1, LEN, 0);
    EXPECT_EQ(volume, 0.0311279296875f);   // 255 / 8192, exact in single precision
}

// The pieces of a game follow from the seed only if the synthesis takes exactly one
// draw a position, with or without a sample to fill.
class ClearSoundTest : public GameTest {
protected:
    static constexpr unsigned SEED = 12345;
    int draw_after_synthesis = 0;

    void SetUp() override
    {
        GameTest::SetUp();
        srand(SEED);
        for (unsigned i = 0; i < LEN; i++)
            rand();
        draw_after_synthesis = rand();
        srand(SEED);
    }

    unsigned char *data() { return (unsigned char *)clear_sound->data; }
};

TEST_F(ClearSoundTest, FillsEveryByteOfTheSampleFromItsOwnDraws)
{
    memset(data(), 0xa5, LEN);
    make_clear_sound();
    EXPECT_EQ(rand(), draw_after_synthesis);
    // Made again from the same seed over a different old content: a byte the
    // synthesis skipped would keep what was there.
    unsigned char first[LEN];
    memcpy(first, data(), LEN);
    memset(data(), 0x5a, LEN);
    srand(SEED);
    noise = 0.0f;
    make_clear_sound();
    EXPECT_EQ(memcmp(first, data(), LEN), 0);
    // And byte i is what the i-th draw makes.
    srand(SEED);
    noise = 0.0f;
    for (unsigned i = 0; i < LEN; i++)
        ASSERT_EQ(first[i], sound_byte(i, LEN, rand())) << "position " << i;
}

TEST_F(ClearSoundTest, WithoutASampleStillTakesEveryDrawAndTouchesNothing)
{
    SAMPLE *const sample = clear_sound;
    memset(data(), 0xa5, LEN);
    clear_sound = nullptr;
    make_clear_sound();
    const int next = rand();
    clear_sound = sample;
    EXPECT_EQ(next, draw_after_synthesis);
    for (unsigned i = 0; i < LEN; i++)
        ASSERT_EQ(data()[i], 0xa5) << "position " << i;
}

// The loop runs over the sample's own length, so a shorter sample takes fewer draws
// and leaves the rest of the memory alone.
TEST_F(ClearSoundTest, SynthesisFollowsTheSamplesLength)
{
    const unsigned long real_len = clear_sound->len;
    for (unsigned long len : {0ul, 16ul}) {
        SCOPED_TRACE("length " + std::to_string(len));
        srand(SEED);
        noise = 0.0f;
        memset(data(), 0xa5, LEN);
        clear_sound->len = len;
        make_clear_sound();
        const int next = rand();
        clear_sound->len = real_len;
        srand(SEED);
        noise = 0.0f;
        for (unsigned long i = 0; i < len; i++)
            ASSERT_EQ(data()[i], sound_byte((unsigned)i, (unsigned)len, rand())) << i;
        EXPECT_EQ(next, rand());
        for (unsigned long i = len; i < LEN; i++)
            ASSERT_EQ(data()[i], 0xa5) << "position " << i;
    }
}

TEST_F(SoundTest, PlaysOnlyWhenThereIsASample)
{
    SAMPLE *const sample = clear_sound;
    clear_sound = nullptr;
    play_clear_sound();
    clear_sound = sample;
    EXPECT_EQ(count_calls(Call::SOUND), 0);
    play_clear_sound();
    ASSERT_EQ(count_calls(Call::SOUND), 1);
    EXPECT_EQ(calls[0].sample, sample);
}

}  // namespace
