// Whole frames in their order: the count, the clear, the frame-start copies and
// Escape, then the fall or the keys, the one test with its undo and the lock, the best
// score and the picture. Played through run_frame() from the state the start-up leaves.
#include <limits.h>
#include <string.h>

#include <string>

#include "support.h"

namespace {

using namespace game;
using test::Call;
using test::place_piece;
using test::run_frames;
using test::set_well;
using test::start_game;
using test::well_text;

class FrameTest : public test::GameTest {};

// The well as well_text() shows it, given its bottom rows; the rows above are empty.
std::string well_of(std::initializer_list<const char *> bottom)
{
    std::string text;
    for (size_t row = bottom.size(); row < (size_t)WELL_ROWS; row++)
        text += "..........\n";
    for (const char *row : bottom)
        text += std::string(row) + "\n";
    return text;
}

void set_well_cell(int well_col, int row, int value)
{
    board[row * BOARD_COLS + WELL_LEFT + well_col] = (signed char)value;
}

int well_cell(int well_col, int row)
{
    return board[row * BOARD_COLS + WELL_LEFT + well_col];
}

// How many of the four blocks of mask, its box at screen cell (col, row), show colour
// inside their edge on the screen.
int blocks_in_colour(int col, int row, int mask, int colour)
{
    int n = 0;
    for (int block = 0; block < 4; block++, mask >>= 4) {
        int e = mask & 15;
        int x = (col + e % 4) * CELL_PX + 7;
        int y = (row + e / 4) * CELL_PX + 7;
        n += test::screen_pixel(x, y) == colour;
    }
    return n;
}

int falling_piece_shown()
{
    return blocks_in_colour(px, py + 1, shape, piece + 9);
}

int preview_shown()
{
    return blocks_in_colour(0, 1, next_shape, next_piece + 9);
}

// With no key held, the piece falls a row on the first-th frame from now, and the next
// row on the second-th frame after that.
void expect_falls(int first, int second)
{
    int row = py;
    run_frames(first - 1, "");
    EXPECT_EQ(py, row) << "before the first fall";
    run_frames(1, "");
    EXPECT_EQ(py, row + 1) << "at the first fall, frame " << first;
    run_frames(second - 1, "");
    EXPECT_EQ(py, row + 1) << "before the second fall";
    run_frames(1, "");
    EXPECT_EQ(py, row + 2) << "at the second fall, " << second << " frames on";
}

TEST_F(FrameTest, AFrameCountsClearsDrawsOnceAndPauses)
{
    start_game(PIECE_T);
    putpixel(buffer, 280, 8, 15);   // in the status row, right of the text
    run_frame();
    EXPECT_EQ(frame_count, 1);
    ASSERT_EQ(test::calls.size(), 2u);
    EXPECT_EQ(test::calls[0].kind, Call::PICTURE);
    EXPECT_EQ(test::calls[1].kind, Call::REST);
    EXPECT_EQ(test::calls[1].ms, 50);
    EXPECT_EQ(test::screen_pixel(280, 8), 0) << "the status row starts black each frame";
    EXPECT_EQ(falling_piece_shown(), 4);
    EXPECT_EQ(preview_shown(), 4);
    run_frame();
    EXPECT_EQ(frame_count, 2);
    EXPECT_EQ(test::count_calls(Call::PICTURE), 2);
}

TEST_F(FrameTest, EscapeIsReadAtEveryFrame)
{
    start_game(PIECE_T);
    const struct { const char *keys; int running; } frames[] = {
        {"E", 0}, {"", 1}, {"RE", 0}, {"U", 1}, {"DE", 0}};
    for (const auto &f : frames) {
        SCOPED_TRACE(f.keys);
        run_frames(1, f.keys);
        EXPECT_EQ(running, f.running);
    }
}

// The frame that finds Escape held is played to its end like any other, but its
// picture already shows neither the falling piece nor the preview.
TEST_F(FrameTest, TheEscapeFramePlaysToItsEnd)
{
    const struct {
        const char *what;
        int frame;
        const char *keys_before, *keys;   // held on the frames before it, and on it
        int px, py, score, rotation;
    } cases[] = {
        {"turns on the first frame", 1, "", "EU", 7, 0, 0, 1},
        {"moves on from where the frame found it", 7, "R", "ER", 10, 0, 0, 0},
        {"goes down, and the point counts for the best score", 7, "D", "ED", 7, 3, 3, 0},
        {"falls", 10, "", "E", 7, 1, 0, 0},
        {"falls from where the frame found it", 10, "D", "E", 7, 6, 5, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_state();
        start_game(PIECE_T);
        run_frames(c.frame - 1, c.keys_before);
        run_frames(1, c.keys);
        EXPECT_EQ(frame_count, c.frame);
        EXPECT_EQ(running, 0);
        EXPECT_EQ(px, c.px);
        EXPECT_EQ(py, c.py);
        EXPECT_EQ(score, c.score);
        EXPECT_EQ(hiscore, c.score);
        EXPECT_EQ(rotation, c.rotation);
        EXPECT_EQ(falling_piece_shown(), 0);
        EXPECT_EQ(preview_shown(), 0);
        EXPECT_EQ(blocks_in_colour(px, py + 1, shape, 0), 4) << "the empty well shows there";
    }
}

TEST_F(FrameTest, TheEscapeFrameLocksAndRemovesRowsWithoutPieceOrPreview)
{
    start_game(PIECE_I);
    place_piece(PIECE_I, 13, 16, 1);   // upright in the one gap of the bottom row
    set_well({"111111111."});
    run_frames(9, "");
    int pictures = 0, shown = 0;
    test::on_picture = [&] {
        pictures++;
        shown += falling_piece_shown() + preview_shown();
    };
    run_frames(1, "E");
    EXPECT_EQ(pictures, 2) << "one for the row removed, one at the end of the frame";
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(well_text(), well_of({".........2", ".........2", ".........2"}));
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(score, 10);
    EXPECT_EQ(hiscore, 10);
    EXPECT_EQ(running, 0);
}

// The first fall always comes on the tenth frame; each fall that stands then sets the
// wait to the next from the rows removed so far, never below 2.
TEST_F(FrameTest, FallDelayAfterAFallThatStands)
{
    const struct { int lines, delay; } cases[] = {
        {0, 10}, {9, 10}, {10, 9}, {55, 5}, {79, 3},  {80, 2},
        {89, 2}, {90, 2}, {95, 2}, {100, 2}, {1000000, 2}, {INT_MAX, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines << " rows");
        reset_state();
        start_game(PIECE_O);
        lines = c.lines;
        expect_falls(10, c.delay);
        EXPECT_EQ(fall_delay, c.delay);
    }
}

// The O lies on the floor against the right wall and locks on frame 10. The new piece
// waits 10 frames for its first fall whatever the row count, and the rows that its
// lock removed count from its second fall on.
TEST_F(FrameTest, NoReloadAfterALock)
{
    const struct {
        const char *what;
        int lines;
        const char *bottom_row;
        int lines_after, second_delay;
    } cases[] = {
        {"no row removed, at 0 rows", 0, "..........", 0, 10},
        {"no row removed, at 95 rows", 95, "..........", 95, 2},
        {"the lock's row makes 10", 9, "11111111..", 10, 9},
        {"the lock's row makes 80", 79, "11111111..", 80, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_state();
        start_game(PIECE_O);
        place_piece(PIECE_O, 12, 18);
        set_well({c.bottom_row});
        lines = c.lines;
        run_frames(10, "");
        ASSERT_EQ(py, 0) << "the O has locked and the next piece is in";
        EXPECT_EQ(fall_delay, 10);
        EXPECT_EQ(lines, c.lines_after);
        expect_falls(10, c.second_delay);
    }
}

// Each piece lies where its next fall is blocked; frame 10 locks it.
TEST_F(FrameTest, TheLockWritesThePieceWhereItStoodAtTheFrameStart)
{
    const struct {
        const char *what;
        int piece, px, py, rotation;
        const char *before[4];   // well rows 16 to 19
        const char *after[4];
    } cases[] = {
        {"O on the floor", PIECE_O, 7, 18, 0,
         {"..........", "..........", "..........", ".........."},
         {"..........", "..........", "...11.....", "...11....."}},
        {"T on a stack", PIECE_T, 8, 17, 0,
         {"..........", "..........", "..........", "....333..."},
         {"..........", ".....5....", "....555...", "....333..."}},
        {"I upright on the floor", PIECE_I, 4, 16, 1,
         {"..........", "..........", "..........", ".........."},
         {"2.........", "2.........", "2.........", "2........."}},
        {"J hooked over a step", PIECE_J, 8, 16, 2,
         {"..........", "..........", "....11....", "....111..."},
         {"..........", "....777...", "....117...", "....111..."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_state();
        start_game(c.piece);
        place_piece(c.piece, c.px, c.py, c.rotation);
        set_well({c.before[0], c.before[1], c.before[2], c.before[3]});
        run_frames(9, "");
        EXPECT_EQ(well_text(), well_of({c.before[0], c.before[1], c.before[2], c.before[3]}));
        run_frames(1, "");
        EXPECT_EQ(well_text(), well_of({c.after[0], c.after[1], c.after[2], c.after[3]}));
        EXPECT_EQ(px, SPAWN_PX);
        EXPECT_EQ(py, 0);
        EXPECT_EQ(rotation, 0);
    }
}

// Down held from the start: by Down with a point on reading frames, by the fall
// without one on fall frames. Landed by Down on frame 22, the O is not locked by the
// blocked Downs after it, which take their points back; the fall of frame 30 locks it,
// and Down goes on with the next piece at once.
TEST_F(FrameTest, DownHeldRunsThePieceDownUntilAFallLocksIt)
{
    start_game(PIECE_O);
    const struct { int first, last, py, score; } rows[] = {
        {1, 2, 0, 0},    {3, 5, 1, 1},    {6, 6, 2, 2},    {7, 7, 3, 3},
        {8, 8, 4, 4},    {9, 9, 5, 5},    {10, 10, 6, 5},  {11, 11, 7, 6},
        {12, 12, 8, 7},  {13, 13, 9, 8},  {14, 14, 10, 9}, {15, 15, 11, 10},
        {16, 16, 12, 11}, {17, 17, 13, 12}, {18, 18, 14, 13}, {19, 19, 15, 14},
        {20, 20, 16, 14}, {21, 21, 17, 15}, {22, 22, 18, 16}, {23, 29, 18, 16},
    };
    for (const auto &r : rows) {
        for (int f = r.first; f <= r.last; f++) {
            SCOPED_TRACE(testing::Message() << "frame " << f);
            run_frames(1, "D");
            EXPECT_EQ(py, r.py);
            EXPECT_EQ(score, r.score);
            EXPECT_EQ(hiscore, r.score);
        }
    }
    EXPECT_EQ(well_text(), well_of({}));
    EXPECT_EQ(repeat_start, 3);
    run_frames(1, "D");
    EXPECT_EQ(well_text(), well_of({"...11.....", "...11....."}));
    EXPECT_EQ(py, 0);
    EXPECT_EQ(score, 16);
    run_frames(1, "D");
    EXPECT_EQ(py, 1);
    EXPECT_EQ(score, 17);
}

// The new piece is a T: at the spawn place it covers well column 4 of rows 0 and 1.
// The I locks upright in the last gap of the bottom row, if there is one.
TEST_F(FrameTest, ABlockedSpawnEndsTheGameOnceTheFrameIsDrawn)
{
    const struct {
        const char *what;
        const char *bottom_row;
        int block_rows;   // the block fills well column 4 of rows 1 up to this many
        int running, score, hiscore, pictures;
    } cases[] = {
        {"no row removed: the block stays in the way", "11111111..", 1, 0, 0, 5, 1},
        {"the removal moves the block out of the way", "111111111.", 1, 1, 10, 10, 2},
        {"the removal moves the blocks down, still in the way", "111111111.", 2, 0, 10, 10,
         2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_state();
        start_game(PIECE_I);
        place_piece(PIECE_I, 13, 16, 1);
        next_piece = PIECE_T;
        set_well({c.bottom_row});
        for (int i = 0; i < c.block_rows; i++)
            set_well_cell(4, 1 - i, 3);
        hiscore = 5;
        run_frames(9, "");
        test::calls.clear();
        run_frames(1, "");
        EXPECT_EQ(running, c.running);
        EXPECT_EQ(piece, PIECE_T);
        EXPECT_EQ(score, c.score);
        EXPECT_EQ(hiscore, c.hiscore);
        EXPECT_EQ(test::count_calls(Call::PICTURE), c.pictures);
        ASSERT_GE(test::calls.size(), 2u);
        EXPECT_EQ(test::calls.end()[-2].kind, Call::PICTURE) << "the frame still draws";
        EXPECT_EQ(test::calls.back().kind, Call::REST);
        EXPECT_EQ(test::calls.back().ms, 50);
        EXPECT_EQ(falling_piece_shown(), c.running ? 4 : 0);
        EXPECT_EQ(preview_shown(), c.running ? 4 : 0);
        EXPECT_EQ(well_cell(4, 0), 0) << "the new piece is never written into the board";
        EXPECT_EQ(well_cell(3, 1), 0);
        EXPECT_EQ(well_cell(5, 1), 0);
    }
}

// The O lies on a ledge two columns wide; Right, held from the start to the given
// frame, moves it on frames 3 and 6.
TEST_F(FrameTest, ALandedPieceMovesUntilTheNextFallFrame)
{
    const struct {
        const char *what;
        int right_until;
        const char *after[4];   // well rows 16 to 19 after frame 10
        int px, py;
    } cases[] = {
        {"left alone, it locks where it lies", 0,
         {"11........", "11........", "22........", "22........"}, 7, 0},
        {"moved along the ledge, it locks there", 3,
         {".11.......", ".11.......", "22........", "22........"}, 7, 0},
        {"moved off the ledge, it falls instead", 6,
         {"..........", "..........", "22........", "22........"}, 6, 17},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_state();
        start_game(PIECE_O);
        place_piece(PIECE_O, 4, 16);
        set_well({"22........", "22........"});
        run_frames(c.right_until, "R");
        run_frames(10 - c.right_until, "");
        EXPECT_EQ(well_text(), well_of({c.after[0], c.after[1], c.after[2], c.after[3]}));
        EXPECT_EQ(px, c.px);
        EXPECT_EQ(py, c.py);
    }
}

// Left is held from the start beside an overhang two rows deep. Every Left is blocked
// until the O has fallen below the overhang; the repeat has kept running, so it slides
// under on the very next frame and on the one after, without a new pause.
TEST_F(FrameTest, ABlockedSideMoveKeepsRepeatingIntoAGapUnderAnOverhang)
{
    start_game(PIECE_O);
    place_piece(PIECE_O, 6, 16);
    set_well({"33........", "33........", "..........", ".........."});
    const struct { int first, last, px, py, repeat_start; } rows[] = {
        {1, 2, 6, 16, 0},   {3, 9, 6, 16, 3},   {10, 19, 6, 17, 3}, {20, 20, 6, 18, 3},
        {21, 21, 5, 18, 3}, {22, 22, 4, 18, 3}, {23, 29, 4, 18, 3},
    };
    for (const auto &r : rows) {
        for (int f = r.first; f <= r.last; f++) {
            SCOPED_TRACE(testing::Message() << "frame " << f);
            run_frames(1, "L");
            EXPECT_EQ(px, r.px);
            EXPECT_EQ(py, r.py);
            EXPECT_EQ(repeat_start, r.repeat_start);
        }
    }
    run_frames(1, "L");
    EXPECT_EQ(well_text(), well_of({"33........", "33........", "11........", "11........"}));
}

// Frame 10 is the first fall frame. Whatever is held then and whatever the key state,
// the piece only falls, and the auto-repeat and the latch are as frame 9 left them.
TEST_F(FrameTest, AFallFrameReadsNoKey)
{
    const struct {
        const char *what;
        const char *keys;
        int rotate_held, repeat_start, move_idle;
    } cases[] = {
        {"Right and Up, latch clear, idle", "RU", 0, 0, 1},
        {"Left, Down and Up, latch set, repeating", "LDU", 1, 7, 0},
        {"nothing held, latch set, repeating", "", 1, 7, 0},
        {"Down held, latch clear, idle", "D", 0, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_state();
        start_game(PIECE_T);
        run_frames(9, "");
        rotate_held = c.rotate_held;
        repeat_start = c.repeat_start;
        move_idle = c.move_idle;
        run_frames(1, c.keys);
        EXPECT_EQ(px, 7);
        EXPECT_EQ(py, 1);
        EXPECT_EQ(rotation, 0);
        EXPECT_EQ(score, 0);
        EXPECT_EQ(rotate_held, c.rotate_held);
        EXPECT_EQ(repeat_start, c.repeat_start);
        EXPECT_EQ(move_idle, c.move_idle);
    }
}

// Up on frame 1, into a wall or the floor: the turn is undone and no other place is
// tried, and the latch stays set.
TEST_F(FrameTest, ABlockedTurnIsUndoneWithoutAWallKick)
{
    const struct { const char *what; int piece, px, py, rotation; } cases[] = {
        {"T upright against the left wall", PIECE_T, 3, 5, 1},
        {"T upright against the right wall", PIECE_T, 12, 5, 3},
        {"I flat on the floor", PIECE_I, 7, 19, 0},
        {"I upright against the right wall", PIECE_I, 13, 5, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_state();
        start_game(c.piece);
        place_piece(c.piece, c.px, c.py, c.rotation);
        int old_shape = shape;
        run_frames(1, "U");
        EXPECT_EQ(px, c.px);
        EXPECT_EQ(py, c.py);
        EXPECT_EQ(rotation, c.rotation);
        EXPECT_EQ(shape, old_shape);
        EXPECT_EQ(rotate_held, 1);
    }
}

// The T of the case above, upright against the left wall; frame 3 moves it a column
// right, where the turn would fit.
TEST_F(FrameTest, ABlockedTurnIsNotRetriedWhileUpIsHeld)
{
    const struct { const char *what, *frame_2_keys; int rotation; } cases[] = {
        {"Up held on: not tried again", "U", 1},
        {"Up pressed anew with the move: the turn stands", "", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_state();
        start_game(PIECE_T);
        place_piece(PIECE_T, 3, 5, 1);
        run_frames(1, "U");
        run_frames(1, c.frame_2_keys);
        run_frames(1, "UR");
        EXPECT_EQ(px, 4);
        EXPECT_EQ(rotation, c.rotation);
    }
}

// A T at column 8, row 16 with one locked cell near it; the keys are held on frame 3,
// the first that reads movement keys. The frame's move and turn stand or go back
// together, the point of a Down with them.
TEST_F(FrameTest, MoveAndTurnAreTestedTogether)
{
    const struct {
        const char *what;
        int block_col, block_row;   // in the well
        const char *keys;
        int px, py, rotation, score;
    } cases[] = {
        {"Left alone fits", 4, 18, "L", 7, 16, 0, 0},
        {"Up alone fits", 4, 18, "U", 8, 16, 1, 0},
        {"Left and Up: turned, it overlaps a column left", 4, 18, "LU", 8, 16, 0, 0},
        {"Down alone fits", 5, 19, "D", 8, 17, 0, 1},
        {"Up alone fits above the cell", 5, 19, "U", 8, 16, 1, 0},
        {"Down and Up: turned, it overlaps a row lower", 5, 19, "DU", 8, 16, 0, 0},
        {"Up alone overlaps", 5, 18, "U", 8, 16, 0, 0},
        {"Left and Up: the turn fits a column left", 5, 18, "LU", 7, 16, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_state();
        start_game(PIECE_T);
        place_piece(PIECE_T, 8, 16);
        set_well_cell(c.block_col, c.block_row, 3);
        std::string well = well_text();
        run_frames(2, "");
        run_frames(1, c.keys);
        EXPECT_EQ(px, c.px);
        EXPECT_EQ(py, c.py);
        EXPECT_EQ(rotation, c.rotation);
        EXPECT_EQ(score, c.score);
        EXPECT_EQ(hiscore, c.score) << "a Down point taken back never counts";
        EXPECT_EQ(rotate_held, strchr(c.keys, 'U') ? 1 : 0);
        EXPECT_EQ(repeat_start, strpbrk(c.keys, "LRD") ? 3 : 0);
        EXPECT_EQ(well_text(), well) << "a blocked move or turn never locks";
        EXPECT_EQ(piece, PIECE_T);
    }
}

}  // namespace
