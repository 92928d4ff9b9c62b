// The movement keys with their frame-counted auto-repeat and Up with its latch, played
// through whole frames from the start of a game, so that the fall frames fall where
// they do in a real game: frames 10 and 20 for the first piece.
#include <limits.h>

#include "support.h"

namespace {

using namespace game;
using test::hold_key_letters;
using test::place_piece;
using test::run_frames;
using test::start_game;

class InputTest : public test::GameTest {};

// Frames first to last, each with the keys held at its reading; after every one of
// them the state is what the row says.
struct FrameRow {
    int first, last;
    const char *keys;
    int px, py, score, rotation, repeat_start, move_idle, rotate_held;
};

template <size_t N>
void play(const FrameRow (&rows)[N])
{
    for (const FrameRow &r : rows) {
        // Counted so that a row may end at INT_MAX without f stepping past it.
        for (int f = r.first;; f++) {
            SCOPED_TRACE(testing::Message() << "frame " << f << " keys " << r.keys);
            ASSERT_EQ(frame_count + 1, f) << "the table skips a frame";
            hold_key_letters(r.keys);
            run_frame();
            EXPECT_EQ(px, r.px);
            EXPECT_EQ(py, r.py);
            EXPECT_EQ(score, r.score);
            EXPECT_EQ(rotation, r.rotation);
            EXPECT_EQ(repeat_start, r.repeat_start);
            EXPECT_EQ(move_idle, r.move_idle);
            EXPECT_EQ(rotate_held, r.rotate_held);
            if (f == r.last)
                break;
        }
    }
}

// An O from the spawn column has room for every move of the run: five columns to its
// right, three to its left, and the whole well below.
TEST_F(InputTest, MovementKeysRepeatAfterAPauseOfTwoFrames)
{
    start_game(PIECE_O);
    const FrameRow rows[] = {
        // first, last, keys, px, py, score, rotation, repeat_start, move_idle, rotate_held
        {1, 2, "R", 7, 0, 0, 0, 0, 0, 0},      // the first two frames read no movement key
        {3, 3, "R", 8, 0, 0, 0, 3, 0, 0},      // the first move
        {4, 5, "R", 8, 0, 0, 0, 3, 0, 0},      // the pause
        {6, 6, "R", 9, 0, 0, 0, 3, 0, 0},
        {7, 7, "R", 10, 0, 0, 0, 3, 0, 0},
        {8, 8, "R", 11, 0, 0, 0, 3, 0, 0},
        {9, 9, "R", 12, 0, 0, 0, 3, 0, 0},
        {10, 10, "R", 12, 1, 0, 0, 3, 0, 0},   // fall frame: no move, the clock stands
        {11, 11, "", 12, 1, 0, 0, 0, 1, 0},
        {12, 12, "L", 11, 1, 0, 0, 12, 0, 0},  // after an idle reading a press moves at once
        {13, 13, "", 11, 1, 0, 0, 12, 0, 0},   // released in the pause: not read
        {14, 14, "L", 11, 1, 0, 0, 12, 0, 0},
        {15, 15, "L", 10, 1, 0, 0, 12, 0, 0},  // pressed again: no second pause
        {16, 16, "LR", 11, 1, 0, 0, 12, 0, 0}, // Right before Left
        {17, 17, "LD", 10, 1, 0, 0, 12, 0, 0}, // Left before Down
        {18, 18, "", 10, 1, 0, 0, 0, 1, 0},
        {19, 19, "D", 10, 2, 1, 0, 19, 0, 0},
        {20, 20, "D", 10, 3, 1, 0, 19, 0, 0},  // fall frame: a row, no point
        {21, 21, "D", 10, 3, 1, 0, 19, 0, 0},  // the fall frame counted as a pause frame
        {22, 22, "D", 10, 4, 2, 0, 19, 0, 0},
    };
    play(rows);
}

TEST_F(InputTest, UpTurnsOncePerPressSeenByAReadingFrame)
{
    start_game(PIECE_T);
    const FrameRow rows[] = {
        // first, last, keys, px, py, score, rotation, repeat_start, move_idle, rotate_held
        {1, 1, "U", 7, 0, 0, 1, 0, 0, 1},   // Up is read from the first frame
        {2, 2, "U", 7, 0, 0, 1, 0, 0, 1},
        {3, 3, "", 7, 0, 0, 1, 0, 1, 0},
        {4, 4, "U", 7, 0, 0, 2, 0, 1, 1},
        {5, 9, "U", 7, 0, 0, 2, 0, 1, 1},
        {10, 10, "", 7, 1, 0, 2, 0, 1, 1},  // released only over the fall frame
        {11, 11, "U", 7, 1, 0, 2, 0, 1, 1}, // so this press is not a new one
        {12, 12, "", 7, 1, 0, 2, 0, 1, 0},
        {13, 19, "", 7, 1, 0, 2, 0, 1, 0},
        {20, 20, "U", 7, 2, 0, 2, 0, 1, 0}, // tapped only over the fall frame: missed
        {21, 21, "", 7, 2, 0, 2, 0, 1, 0},
    };
    play(rows);
}

TEST_F(InputTest, EachMovementKeyFirstMovesOnFrameThree)
{
    const struct { const char *keys; int px, py, score; } cases[] = {
        {"R", 8, 0, 0}, {"L", 6, 0, 0}, {"D", 7, 1, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        reset_state();
        start_game(PIECE_T);
        run_frames(2, c.keys);
        EXPECT_EQ(px, 7);
        EXPECT_EQ(py, 0);
        EXPECT_EQ(score, 0);
        EXPECT_EQ(repeat_start, 0);
        run_frames(1, c.keys);
        EXPECT_EQ(px, c.px);
        EXPECT_EQ(py, c.py);
        EXPECT_EQ(score, c.score);
        EXPECT_EQ(repeat_start, 3);
    }
}

// One movement a frame, Right before Left before Down, whether or not it fits: a
// blocked Right still hides Down, so against the right wall the piece only falls.
TEST_F(InputTest, MovementKeysTakeTurnsByPriority)
{
    const struct {
        const char *what;
        int start_px;
        const char *keys;
        int px_at_3, py_at_3, score_at_3;   // after the first reading
        int px_at_10, py_at_10;             // after the first fall, keys held throughout
    } cases[] = {
        {"Right and Left: right", 7, "RL", 8, 0, 0, 12, 1},
        {"Left and Down: left", 7, "LD", 6, 0, 0, 4, 1},
        {"Right and Down: right only", 7, "RD", 8, 0, 0, 12, 1},
        {"all three: right", 7, "RLD", 8, 0, 0, 12, 1},
        {"Right and Down against the right wall: neither", 12, "RD", 12, 0, 0, 12, 1},
        {"Left and Down against the left wall: neither", 4, "LD", 4, 0, 0, 4, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_state();
        start_game(PIECE_O);
        place_piece(PIECE_O, c.start_px, 0);
        run_frames(3, c.keys);
        EXPECT_EQ(px, c.px_at_3);
        EXPECT_EQ(py, c.py_at_3);
        EXPECT_EQ(score, c.score_at_3);
        EXPECT_EQ(repeat_start, 3) << "a blocked move counts as a move";
        run_frames(7, c.keys);
        EXPECT_EQ(px, c.px_at_10);
        EXPECT_EQ(py, c.py_at_10);
        EXPECT_EQ(score, 0) << "Down is never tried while Left or Right is held";
    }
}

TEST_F(InputTest, EveryPieceTurnsThroughItsRotations)
{
    const struct { int piece; int after[4]; } cases[] = {
        {PIECE_O, {0, 0, 0, 0}}, {PIECE_I, {1, 0, 1, 0}}, {PIECE_Z, {1, 0, 1, 0}},
        {PIECE_S, {1, 0, 1, 0}}, {PIECE_T, {1, 2, 3, 0}}, {PIECE_L, {1, 2, 3, 0}},
        {PIECE_J, {1, 2, 3, 0}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "piece " << c.piece);
        reset_state();
        start_game(c.piece);
        // Pressed on frames 1, 3, 5 and 7, released on the frames between.
        for (int turn = 0; turn < 4; turn++) {
            run_frames(1, "U");
            EXPECT_EQ(rotation, c.after[turn]) << "turn " << turn + 1;
            EXPECT_EQ(rotate_held, 1);
            run_frames(1, "");
            EXPECT_EQ(rotate_held, 0);
        }
    }
}

// The O lies against the right wall on the floor, so every Right is blocked and the
// piece locks on frame 10; the next piece then comes in at the spawn column, where
// Right has room.
TEST_F(InputTest, HeldKeysCarryOverToTheNextPiece)
{
    const struct {
        const char *what;
        int first_right;    // Right is held from this frame on
        int px_at_11, px_at_12;
    } cases[] = {
        {"held long before the lock: moves at once", 1, 8, 9},
        {"pressed on the frame before the lock: the pause runs on", 9, 7, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_state();
        start_game(PIECE_O);
        place_piece(PIECE_O, 12, 18);
        next_piece = PIECE_T;
        run_frames(c.first_right - 1, "U");
        run_frames(10 - (c.first_right - 1), "RU");
        ASSERT_EQ(piece, PIECE_T) << "the O has locked";
        ASSERT_EQ(px, 7);
        run_frames(1, "RU");
        EXPECT_EQ(px, c.px_at_11);
        run_frames(1, "RU");
        EXPECT_EQ(px, c.px_at_12);
        EXPECT_EQ(rotation, 0) << "Up held since the last piece does not turn the new one";
        run_frames(1, "R");
        run_frames(1, "RU");
        EXPECT_EQ(rotation, 1) << "a new press does";
    }
}

// The clock difference wraps like the 32-bit counters: the pause and the repeat work
// the same when the frame count passes from INT_MAX to INT_MIN, and the difference is
// judged as a signed value.
TEST_F(InputTest, AutoRepeatAcrossTheWrapOfTheFrameCount)
{
    start_game(PIECE_O);
    frame_count = INT_MAX - 3;
    const FrameRow rows[] = {
        // first, last, keys, px, py, score, rotation, repeat_start, move_idle, rotate_held
        {INT_MAX - 2, INT_MAX - 2, "R", 8, 0, 0, 0, INT_MAX - 2, 0, 0},
        {INT_MAX - 1, INT_MAX, "R", 8, 0, 0, 0, INT_MAX - 2, 0, 0},
    };
    play(rows);
    run_frames(1, "R");
    EXPECT_EQ(frame_count, INT_MIN);
    EXPECT_EQ(px, 9) << "the first repeat comes three frames after the press";
    run_frames(1, "R");
    EXPECT_EQ(px, 10);
    EXPECT_EQ(repeat_start, INT_MAX - 2);
}

TEST_F(InputTest, WrappedClockDifferenceIsComparedAsSigned)
{
    const struct {
        const char *what;
        int frame;          // the frame_count of the reading
        int repeat_start;   // before it
        bool moves;
        int repeat_start_after;
    } cases[] = {
        {"pause: two frames past a press before the wrap", INT_MIN + 1, INT_MAX, false,
         INT_MAX},
        {"repeat: three frames past it", INT_MIN + 2, INT_MAX, true, INT_MAX},
        {"repeat: long past a press before the wrap", INT_MIN + 10, INT_MAX - 10, true,
         INT_MAX - 10},
        {"idle near the top of the count", INT_MAX, 0, true, INT_MAX},
        {"idle after the wrap: the difference is negative", INT_MIN + 5, 0, false, 0},
        {"more than half the count apart: negative again", INT_MAX - 2, INT_MIN + 3, false,
         INT_MIN + 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_state();
        start_game(PIECE_O);
        frame_count = (int)((unsigned)c.frame - 1u);
        repeat_start = c.repeat_start;
        move_idle = 1;
        run_frames(1, "R");
        ASSERT_EQ(frame_count, c.frame);
        EXPECT_EQ(px, c.moves ? 8 : 7);
        EXPECT_EQ(repeat_start, c.repeat_start_after);
        EXPECT_EQ(move_idle, c.moves ? 0 : 1) << "a frame that reads nothing leaves it";
    }
}

}  // namespace
