// The cost of one frame's work without its pause: the rules, the whole picture of a
// nearly full well drawn into the off-screen bitmap, and its copy to the screen. The
// library runs without a display, as in the unit tests: the screen is a memory
// bitmap, and rest() returns at once.
//
//   frame_bench [Google Benchmark options]   timings
//   frame_bench --frames N                   N frames and nothing else, for callgrind
#include <benchmark/benchmark.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "game.h"

namespace {

double seconds_now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

void start_headless()
{
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        fprintf(stderr, "frame_bench: cannot start the library: %s\n", allegro_error);
        exit(1);
    }
    install_sound(DIGI_NONE, MIDI_NONE, nullptr);
    screen = create_bitmap(game::WINDOW_W, game::WINDOW_H);
    game::buffer = create_bitmap(game::WINDOW_W, game::WINDOW_H);
    game::clear_sound = create_sample(8, 0, game::SOUND_RATE, game::SOUND_LEN);
    if (!screen || !game::buffer || !game::clear_sound) {
        fprintf(stderr, "frame_bench: cannot make the bitmaps and the sample\n");
        exit(1);
    }
    // Everything below measures the work between two pauses; a pause that really
    // waited would be all there is to see.
    double start = seconds_now();
    rest(game::FRAME_MS);
    if (seconds_now() - start > 0.005) {
        fprintf(stderr, "frame_bench: rest() waits here, so frames cannot be timed\n");
        exit(1);
    }
}

// A game well on: sixteen rows of locked cells, each row with one hole so that none
// is full, the piece at its spawn place above them and three numbers of five digits
// in the status line.
void lay_full_well()
{
    game::reset_state();
    srand(1);
    game::begin_game();
    for (int row = 4; row < game::WELL_ROWS; row++)
        for (int c = 0; c < game::WELL_COLS; c++)
            game::board[row * game::BOARD_COLS + game::WELL_LEFT + c] =
                (signed char)(c == row * 3 % game::WELL_COLS ? 0 : 1 + (row + c) % 7);
    game::lines = 42;
    game::score = 12345;
    game::hiscore = 23456;
}

// A frame that reads the keys and finds none held, the commonest frame of all. The
// countdown is set back each time, so the piece never falls and every frame does the
// same work.
void run_key_frame()
{
    game::fall_delay = 5;
    game::run_frame();
}

void BM_frame(benchmark::State &state)
{
    lay_full_well();
    for (auto _ : state)
        run_key_frame();
}
BENCHMARK(BM_frame);

// A fall frame whose fall stands: the piece is put back on the spawn row each time.
void BM_fall_frame(benchmark::State &state)
{
    lay_full_well();
    for (auto _ : state) {
        game::py = 0;
        game::fall_delay = 1;
        game::run_frame();
    }
}
BENCHMARK(BM_fall_frame);

// The picture alone: the clear, the cells, the pieces, the status line and the copy.
void BM_picture(benchmark::State &state)
{
    lay_full_well();
    for (auto _ : state) {
        game::clear_buffer();
        game::draw_screen();
    }
}
BENCHMARK(BM_picture);

// What bench/bare does per frame: the floor of any frame that shows a picture.
void BM_bare_frame(benchmark::State &state)
{
    for (auto _ : state) {
        clear_bitmap(game::buffer);
        blit(game::buffer, screen, 0, 0, 0, 0, game::WINDOW_W, game::WINDOW_H);
        rest(game::FRAME_MS);
    }
}
BENCHMARK(BM_bare_frame);

}  // namespace

int main(int argc, char **argv)
{
    start_headless();
    if (argc == 3 && strcmp(argv[1], "--frames") == 0) {
        lay_full_well();
        for (long n = atol(argv[2]); n > 0; n--)
            run_key_frame();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
