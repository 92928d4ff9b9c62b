// Row removal and scoring: which rows go and in what order, where the rest move, the
// points and the row count, and what each removed row plays and shows.
#include "support.h"

#include <limits.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

using namespace game;
using namespace test;

constexpr int SEED = 7;

// What one picture showed: the state it was drawn from and the pixels that tell
// whether the new piece and the preview were in it.
struct Picture {
    int lines, score, hiscore;
    std::string well;
    int spawn_pixel;     // top-left pixel of the spawn place's box
    int preview_pixel;   // inside the preview's top-left block
    int preview_piece;
};

// Column of the leftmost block in the top row of each piece's upright mask, where the
// preview shows the piece's colour: O, I, Z and J start at the box's corner, S and T
// one column in, L two.
const int preview_top_dx[PIECE_COUNT] = {0, 0, 0, 1, 1, 2, 0};

// Writes well rows from row 0 down, as set_well writes them up from row 19; only
// digits and '.' are needed here.
void set_top(std::initializer_list<const char *> rows)
{
    int row = 0;
    for (const char *text : rows) {
        for (int c = 0; c < WELL_COLS; c++) {
            int value = text[c] == '.' ? 0 : text[c] - '0';
            board[row * BOARD_COLS + WELL_LEFT + c] = (signed char)value;
        }
        row++;
    }
}

// The whole well in well_text()'s form: its top rows from row 0 down, its bottom rows
// as set_well takes them, and empty rows between.
std::string well_of(std::initializer_list<const char *> top,
                    std::initializer_list<const char *> bottom)
{
    std::string text;
    for (const char *row : top)
        text += std::string(row) + '\n';
    for (size_t r = top.size() + bottom.size(); r < (size_t)WELL_ROWS; r++)
        text += "..........\n";
    for (const char *row : bottom)
        text += std::string(row) + '\n';
    return text;
}

std::string well_of(std::initializer_list<const char *> bottom)
{
    return well_of({}, bottom);
}

class RowRemovalTest : public GameTest {
protected:
    std::vector<Picture> pictures;

    void SetUp() override
    {
        GameTest::SetUp();
        pictures.clear();
        on_picture = [this] {
            int p = next_piece;
            pictures.push_back({lines, score, hiscore, well_text(), buffer_pixel(112, 16),
                                buffer_pixel(preview_top_dx[p] * CELL_PX + 1, CELL_PX + 1),
                                p});
        };
        srand(SEED);
    }

    // Puts the piece where its fall is blocked and runs the fall frame that locks it.
    // The piece that comes in at the lock is an I, whose flat box starts at the spawn
    // place's corner.
    void lock(int p, int col, int row, int rot = 0)
    {
        place_piece(p, col, row, rot);
        next_piece = PIECE_I;
        fall_delay = 1;
        run_frame();
    }
};

TEST_F(RowRemovalTest, LockThatFillsNoRowMovesNothingAndIsSilent)
{
    // The O leaves a cell open in both its rows, and row 0 has just the gap the new I
    // spawns into: a falling piece is no part of the board, so that row stays too.
    set_top({"111....111"});
    set_well({"1111111...", "2222222..."});
    lines = 5;
    score = 37;
    line_bonus = 1000;
    lock(PIECE_O, 12, 18);
    EXPECT_EQ(well_text(),
              well_of({"111....111"}, {"1111111.11", "2222222.11"}));
    EXPECT_EQ(lines, 5);
    EXPECT_EQ(score, 37);
    EXPECT_EQ(line_bonus, 10);
    EXPECT_EQ(call_text(), "picture rest50");   // the frame's own picture only
    EXPECT_EQ(running, 1);
}

TEST_F(RowRemovalTest, FullBottomRowGoesAndEverythingAboveComesDownOneRow)
{
    set_top({"7........."});
    set_well({"3.........", "2.........", "..........", "12345678.."});
    lines = 3;
    score = 40;
    line_bonus = 1000;   // left over from an earlier lock; each scan starts again at 10
    lock(PIECE_O, 12, 18);
    const std::string after =
        well_of({"..........", "7........."}, {"3.........", "2.........", "........11"});
    EXPECT_EQ(well_text(), after);
    EXPECT_EQ(lines, 4);
    EXPECT_EQ(score, 50);
    EXPECT_EQ(line_bonus, 100);
    for (int c : {0, 1, 2, 3, 14, 15, 16, 17})
        EXPECT_EQ(board[c], GREY) << "row 0's margin, column " << c;
    // The removal's picture, its own pause and the scan's pause, then the frame's.
    EXPECT_EQ(call_text(), "sound picture rest50 rest50 picture rest50");
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].well, after);
    EXPECT_EQ(pictures[0].lines, 4);
    EXPECT_EQ(pictures[0].score, 50);
}

TEST_F(RowRemovalTest, FourRowsGoOneAtATimeFromTheBottom)
{
    set_well({"6.........", "5.........", "111111111.", "222222222.", "333333333.",
              "444444444."});
    lock(PIECE_I, 13, 16, 1);   // upright in the last column, standing on the floor
    const struct { int lines, score; std::string well; } shown[] = {
        {1, 10, well_of({"6.........", "5.........", "1111111112", "2222222222",
                         "3333333332"})},
        {2, 110, well_of({"6.........", "5.........", "1111111112", "2222222222"})},
        {3, 1110, well_of({"6.........", "5.........", "1111111112"})},
        {4, 11110, well_of({"6.........", "5........."})},
    };
    ASSERT_EQ(pictures.size(), 5u);   // one per row, then the frame's own
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE("picture of row " + std::to_string(k + 1));
        EXPECT_EQ(pictures[k].lines, shown[k].lines);
        EXPECT_EQ(pictures[k].score, shown[k].score);
        EXPECT_EQ(pictures[k].hiscore, 0);   // raised only after the whole lock
        EXPECT_EQ(pictures[k].well, shown[k].well);
    }
    EXPECT_EQ(pictures[4].hiscore, 11110);
    EXPECT_EQ(line_bonus, 100000);
    EXPECT_EQ(call_text(),
              "sound picture rest50 rest50 sound picture rest50 rest50 "
              "sound picture rest50 rest50 sound picture rest50 rest50 picture rest50");
}

TEST_F(RowRemovalTest, RowBetweenTwoFullRowsComesDownOneAndTheRowsAboveTwo)
{
    set_well({"6.........", "5.........", "1.........", "222222222.", "3.3.3.3.3.",
              "444444444."});
    lock(PIECE_I, 13, 16, 1);
    EXPECT_EQ(well_text(),
              well_of({"6.........", "5.........", "1........2", "3.3.3.3.32"}));
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(score, 110);
    EXPECT_EQ(count_calls(Call::SOUND), 2);
    EXPECT_EQ(count_calls(Call::PICTURE), 3);
}

TEST_F(RowRemovalTest, FullRowZeroIsEmptiedAndNothingMoves)
{
    set_top({"1111111111", "2........."});
    set_well({"44444.4444"});
    remove_rows();
    EXPECT_EQ(well_text(),
              well_of({"..........", "2........."}, {"44444.4444"}));
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(score, 10);
    EXPECT_EQ(call_text(), "sound picture rest50 rest50");
}

// The sound starts once the row has gone and before row 0 is emptied; the counters and
// the picture come after both, then the pause.
TEST_F(RowRemovalTest, EachRowShiftsThenPlaysThenEmptiesRowZeroThenCountsThenShows)
{
    set_top({"7........."});
    set_well({"2.........", "1111111111"});
    lines = 8;
    score = 90;
    std::string at_sound;
    int lines_at_sound = -1, score_at_sound = -1;
    on_call = [&](Call::Kind kind) {
        if (kind != Call::SOUND)
            return;
        at_sound = well_text();
        lines_at_sound = lines;
        score_at_sound = score;
    };
    remove_rows();
    // Rows 0 and 1 alike for the moment: the block move leaves row 0 as it was.
    EXPECT_EQ(at_sound,
              well_of({"7.........", "7........."}, {"2........."}));
    EXPECT_EQ(lines_at_sound, 8);
    EXPECT_EQ(score_at_sound, 90);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].well,
              well_of({"..........", "7........."}, {"2........."}));
    EXPECT_EQ(pictures[0].lines, 9);
    EXPECT_EQ(pictures[0].score, 100);
    EXPECT_EQ(call_text(), "sound picture rest50 rest50");
}

TEST_F(RowRemovalTest, EachRowPlaysTheClearSoundLeftOfCentreAtOnePointSixTimesItsRate)
{
    set_well({"1111111111", "2222222222"});
    remove_rows();
    ASSERT_EQ(count_calls(Call::SOUND), 2);
    for (const Call &c : calls) {
        if (c.kind != Call::SOUND)
            continue;
        EXPECT_EQ(c.sample, clear_sound);
        EXPECT_EQ(c.vol, 255);
        EXPECT_EQ(c.pan, 55);
        EXPECT_EQ(c.freq, 1600);
        EXPECT_EQ(c.loop, 0);
    }
}

// The piece chosen at the lock is already in at its spawn place, and the preview shows
// the one after it, unless the frame found Escape held.
TEST_F(RowRemovalTest, RemovalPicturesShowTheNewPieceAndPreviewOnlyWhileRunning)
{
    srand(SEED);
    const int after_next = rand() % PIECE_COUNT;
    const struct { const char *what; bool escape; } cases[] = {
        {"running", false}, {"Escape held at the frame start", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        set_well({"11111111.."});
        if (c.escape)
            hold_keys({KEY_ESC});
        lock(PIECE_O, 12, 18);
        ASSERT_EQ(pictures.size(), 2u);
        const Picture &shown = pictures[0];
        EXPECT_EQ(shown.lines, 1);   // the removal runs in full either way
        EXPECT_EQ(shown.preview_piece, after_next);
        if (c.escape) {
            EXPECT_EQ(shown.spawn_pixel, 0);       // the empty cell beneath
            EXPECT_EQ(shown.preview_pixel, GREY);  // the plain margin
        } else {
            EXPECT_EQ(shown.spawn_pixel, PIECE_I + 9);
            EXPECT_EQ(shown.preview_pixel, after_next + 9);
        }
        EXPECT_EQ(running, c.escape ? 0 : 1);
    }
}

// The spawn test comes after the removal and sees the board it left.
TEST_F(RowRemovalTest, SpawnTestSeesTheBoardTheRemovalLeft)
{
    const struct {
        const char *what;
        int new_piece;
        const char *bottom;   // row 19 before the O locks into its last two cells
        bool runs_on;
    } cases[] = {
        {"the removal moves the cell out of the flat I's row", PIECE_I, "11111111..", true},
        {"the cell moves down into the O's lower row", PIECE_O, "11111111..", false},
        {"no row goes, the cell stays under the I", PIECE_I, "1111111...", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        set_top({"...5......"});
        set_well({c.bottom});
        place_piece(PIECE_O, 12, 18);
        next_piece = c.new_piece;
        fall_delay = 1;
        run_frame();
        EXPECT_EQ(running, c.runs_on ? 1 : 0);
        EXPECT_EQ(board[SPAWN_PX + 1], 0) << "the new piece is never written";
    }
}

// Until the spawn test fails, the new piece is drawn where it came in, over the cell
// that is about to end the game; the frame's own picture then shows the cell.
TEST_F(RowRemovalTest, NewPieceIsDrawnOverTheCellThatBlocksIt)
{
    set_top({"...5......"});
    set_well({"11111111.."});
    std::vector<int> blocked_cell;   // the O's lower left block, board row 1
    on_picture = [&] { blocked_cell.push_back(buffer_pixel(SPAWN_PX * CELL_PX + 1, 33)); };
    place_piece(PIECE_O, 12, 18);
    next_piece = PIECE_O;
    fall_delay = 1;
    run_frame();
    EXPECT_EQ(board[1 * BOARD_COLS + SPAWN_PX], 5);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(blocked_cell, (std::vector<int>{PIECE_O + 9, 5}));
}

TEST(AddCappedTest, StopsAtTheLargestIntInsteadOfWrapping)
{
    const struct { int a, b, sum; } cases[] = {
        {0, 10, 10},
        {2147483637, 10, 2147483647},
        {2147483640, 10, 2147483647},
        {2147483647, 1, 2147483647},
        {2147483647, 100000, 2147483647},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " + " + std::to_string(c.b));
        EXPECT_EQ(add_capped(c.a, c.b), c.sum);
    }
}

TEST_F(RowRemovalTest, ScoreAndRowCountStopAtTheLargestInt)
{
    set_well({"1111111111", "1111111111", "1111111111", "1111111111"});
    lines = INT_MAX - 1;
    score = INT_MAX - 50;
    remove_rows();
    ASSERT_EQ(pictures.size(), 4u);
    const int shown_scores[] = {INT_MAX - 40, INT_MAX, INT_MAX, INT_MAX};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(pictures[k].score, shown_scores[k]) << "row " << k + 1;
        EXPECT_EQ(pictures[k].lines, INT_MAX) << "row " << k + 1;
    }
    EXPECT_EQ(well_text(), well_of({}));
}

}  // namespace
