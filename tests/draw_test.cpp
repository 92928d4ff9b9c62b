// The picture: the look of a cell, the pieces, the status line, and the one copy to
// the screen with its pause.
#include "support.h"

#include <string.h>

#include <utility>
#include <vector>

namespace {

using test::place_piece;
using test::set_well;

using Cell = std::pair<int, int>;   // screen cell (column, row)

// A colour no drawing of the game uses, to show what draw_screen() leaves alone.
constexpr int UNTOUCHED = 77;

// The 14 by 14 square at a cell's top-left, and the 2-pixel strip at its right and
// bottom, for every cell value and piece colour: black strips under 1 to 8, the dark
// form of the colour under 9 to 15.
struct Look { int own, edge; };
const Look looks[16] = {
    {0, 0}, {1, 0}, {2, 0},  {3, 0},  {4, 0},  {5, 0},  {6, 0},  {7, 0},
    {8, 0}, {9, 1}, {10, 2}, {11, 3}, {12, 4}, {13, 5}, {14, 6}, {15, 7}};

// Checks all 256 pixels of one screen cell in the off-screen picture.
testing::AssertionResult cell_looks(int col, int row, Look look)
{
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            int want = x < 14 && y < 14 ? look.own : look.edge;
            int got = test::buffer_pixel(col * 16 + x, row * 16 + y);
            if (got != want)
                return testing::AssertionFailure()
                       << "cell (" << col << ", " << row << ") pixel (" << x << ", " << y
                       << ") is " << got << ", not " << want;
        }
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult pixels_are(int x1, int y1, int x2, int y2, int colour)
{
    for (int y = y1; y <= y2; y++)
        for (int x = x1; x <= x2; x++)
            if (test::buffer_pixel(x, y) != colour)
                return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                   << test::buffer_pixel(x, y) << ", not "
                                                   << colour;
    return testing::AssertionSuccess();
}

Look board_look(int col, int board_row)
{
    return looks[game::board[board_row * game::BOARD_COLS + col]];
}

// Every one of the 378 drawn cells, board row r on screen row r + 1, shows its board
// cell, except the blocks given, which show their own look.
void expect_picture(const std::vector<std::pair<Cell, Look>> &blocks = {})
{
    for (int row = 0; row <= 20; row++) {
        for (int col = 0; col < 18; col++) {
            Look look = board_look(col, row);
            for (const auto &b : blocks)
                if (b.first == Cell{col, row + 1})
                    look = b.second;
            EXPECT_TRUE(cell_looks(col, row + 1, look));
        }
    }
}

using DrawTest = test::GameTest;

TEST_F(DrawTest, DrawBlockPaintsItsColourOverAnEdgeStrip)
{
    const struct { int colour; Look look; } cases[] = {
        {0, looks[0]},   {1, looks[1]},   {2, looks[2]},   {3, looks[3]},
        {4, looks[4]},   {5, looks[5]},   {6, looks[6]},   {7, looks[7]},
        {8, looks[8]},   {9, looks[9]},   {10, looks[10]}, {11, looks[11]},
        {12, looks[12]}, {13, looks[13]}, {14, looks[14]}, {15, looks[15]},
        // Past 15 the edge takes the colour itself, as 0 does.
        {16, {16, 16}},  {100, {100, 100}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "colour " << c.colour);
        clear_to_color(game::buffer, UNTOUCHED);
        game::draw_block(5, 7, c.colour);
        EXPECT_TRUE(cell_looks(5, 7, c.look));
        // Nothing around the cell's 16 by 16 pixels.
        EXPECT_TRUE(pixels_are(79, 111, 96, 111, UNTOUCHED));
        EXPECT_TRUE(pixels_are(79, 128, 96, 128, UNTOUCHED));
        EXPECT_TRUE(pixels_are(79, 112, 79, 127, UNTOUCHED));
        EXPECT_TRUE(pixels_are(96, 112, 96, 127, UNTOUCHED));
    }
}

TEST_F(DrawTest, DrawSquareFillsFromTheCellCornerToSizePixelsFurther)
{
    for (int size : {0, 3, 13, 15}) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        clear_to_color(game::buffer, UNTOUCHED);
        game::draw_square(2, 3, 9, size);
        EXPECT_TRUE(pixels_are(32, 48, 32 + size, 48 + size, 9));
        EXPECT_TRUE(pixels_are(33 + size, 48, 33 + size, 49 + size, UNTOUCHED));
        EXPECT_TRUE(pixels_are(32, 49 + size, 33 + size, 49 + size, UNTOUCHED));
        EXPECT_TRUE(pixels_are(31, 47, 33 + size, 47, UNTOUCHED));
        EXPECT_TRUE(pixels_are(31, 47, 31, 49 + size, UNTOUCHED));
    }
}

TEST_F(DrawTest, DrawPieceDrawsTheFourLowEntriesInThePiecesBrightColour)
{
    // Each mask carries another rotation in its high half, as set_shape() leaves it
    // after an even rotation; only the low half may show.
    const struct {
        const char *what;
        int col, row, mask, piece;
        std::vector<Cell> drawn, not_drawn;
    } cases[] = {
        {"flat I, upright I above", 3, 4, 0x048C0123, game::PIECE_I,
         {{3, 4}, {4, 4}, {5, 4}, {6, 4}}, {{3, 5}, {3, 6}, {3, 7}}},
        {"T pointing up, T pointing right above", 10, 12, 0x15691456, game::PIECE_T,
         {{11, 12}, {10, 13}, {11, 13}, {12, 13}}, {{11, 14}, {10, 12}, {12, 12}}},
        {"L at the window's corner", 0, 0, 0x2456, game::PIECE_L,
         {{2, 0}, {0, 1}, {1, 1}, {2, 1}}, {{0, 0}, {1, 0}, {3, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        clear_to_color(game::buffer, UNTOUCHED);
        game::draw_piece(c.col, c.row, c.mask, c.piece);
        for (const Cell &cell : c.drawn)
            EXPECT_TRUE(cell_looks(cell.first, cell.second, looks[c.piece + 9]));
        for (const Cell &cell : c.not_drawn)
            EXPECT_TRUE(cell_looks(cell.first, cell.second, {UNTOUCHED, UNTOUCHED}));
    }
}

TEST_F(DrawTest, DrawScreenRepaintsTheBoardOneScreenRowDown)
{
    game::running = 0;
    set_well({"12345678..",
              ".8......7.",
              "3........6"});
    game::board[4] = 2;    // board (4, 0), the top-left well cell
    game::board[13] = 7;   // board (13, 0), the top-right well cell
    clear_to_color(game::buffer, UNTOUCHED);
    game::draw_screen();
    expect_picture();
    // Spot checks of what the whole-picture check covers, by pixel.
    EXPECT_EQ(test::buffer_pixel(64, 16), 2);     // board (4, 0)
    EXPECT_EQ(test::buffer_pixel(0, 16), 8);      // left margin
    EXPECT_EQ(test::buffer_pixel(14, 16), 0);     // its black strip
    EXPECT_EQ(test::buffer_pixel(287, 335), 0);   // the right margin's last strip
    EXPECT_EQ(test::buffer_pixel(64, 320), 3);    // board (4, 19)
    EXPECT_EQ(test::buffer_pixel(80, 336), 8);    // the floor, board row 20
    EXPECT_EQ(test::buffer_pixel(100, 351), 0);   // the floor's bottom strip
}

TEST_F(DrawTest, HiddenRowsNeverShow)
{
    // Whatever they hold, and a picture taller than the window would show them.
    memset(game::board + 21 * game::BOARD_COLS, 5, 3 * game::BOARD_COLS);
    BITMAP *window_buffer = game::buffer;
    game::buffer = create_bitmap(game::WINDOW_W, game::WINDOW_H + 64);
    ASSERT_NE(game::buffer, nullptr);
    clear_to_color(game::buffer, UNTOUCHED);
    game::running = 0;
    game::draw_screen();
    EXPECT_TRUE(pixels_are(0, 352, 287, 352 + 63, UNTOUCHED));
    EXPECT_TRUE(cell_looks(9, 21, looks[8]));   // the floor stands above them
    int magenta = 0;
    for (int y = 0; y < game::WINDOW_H; y++)
        for (int x = 0; x < game::WINDOW_W; x++)
            magenta += test::buffer_pixel(x, y) == 5;
    EXPECT_EQ(magenta, 0);
    destroy_bitmap(game::buffer);
    game::buffer = window_buffer;
}

// The falling piece stands one screen row below its board row, over whatever the
// board holds there; the preview stands at the top of the left margin.
TEST_F(DrawTest, DrawScreenShowsTheFallingPieceAndThePreviewWhileRunning)
{
    const struct {
        const char *what;
        const char *row17, *row18, *row19;
        int piece, rot, px, py;
        std::vector<Cell> blocks;   // screen cells
        int next, next_shape;
        std::vector<Cell> preview;
    } cases[] = {
        {"T at its spawn place, box at pixel (112, 16); L waits", "..........",
         "..........", "..........", game::PIECE_T, 0, 7, 0,
         {{8, 1}, {7, 2}, {8, 2}, {9, 2}}, game::PIECE_L, 0x159A2456,
         {{2, 1}, {0, 2}, {1, 2}, {2, 2}}},
        {"turned J over locked cells above the floor; I waits", "..4.......", "...2.5....",
         ".163..7...", game::PIECE_J, 1, 5, 17,
         {{6, 18}, {7, 18}, {6, 19}, {6, 20}}, game::PIECE_I, 0x048C0123,
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {"O against the right wall; S waits", "..........", "..........", "..........",
         game::PIECE_O, 0, 12, 9,
         {{12, 10}, {13, 10}, {12, 11}, {13, 11}}, game::PIECE_S, 0x04591245,
         {{1, 1}, {2, 1}, {0, 2}, {1, 2}}},
    };
    // One picture after another with no clearing between: nothing of the previous
    // picture may remain.
    clear_to_color(game::buffer, UNTOUCHED);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        game::init_board();
        set_well({c.row17, c.row18, c.row19});
        place_piece(c.piece, c.px, c.py, c.rot);
        game::next_piece = c.next;
        game::next_shape = c.next_shape;
        game::draw_screen();
        std::vector<std::pair<Cell, Look>> drawn;
        for (const Cell &cell : c.blocks)
            drawn.push_back({cell, looks[c.piece + 9]});
        for (const Cell &cell : c.preview)
            drawn.push_back({cell, looks[c.next + 9]});
        expect_picture(drawn);

        game::running = 0;   // Escape, or a new piece with no room
        game::draw_screen();
        expect_picture();
        game::running = 1;
    }
}

// Compares the status row with the text as the library's own font draws it at
// (4, 4), white on black, on a scratch bitmap as wide as the text needs; tells
// whether that text runs past the picture's right edge.
testing::AssertionResult status_row_is(const char *text, bool *runs_past)
{
    BITMAP *scratch = create_bitmap(game::WINDOW_W + 160, 16);
    clear_to_color(scratch, UNTOUCHED);
    textout_ex(scratch, font, text, 4, 4, 15, 0);
    testing::AssertionResult result = testing::AssertionSuccess();
    *runs_past = false;
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < scratch->w; x++) {
            int want = getpixel(scratch, x, y);
            if (x >= game::WINDOW_W)
                *runs_past = *runs_past || want == 15;
            else if (result && test::buffer_pixel(x, y) != want)
                result = testing::AssertionFailure()
                         << "pixel (" << x << ", " << y << ") is " << test::buffer_pixel(x, y)
                         << ", not " << want;
        }
    }
    destroy_bitmap(scratch);
    return result;
}

TEST_F(DrawTest, StatusLineIsWhiteOnBlackAtFourFourAndTouchesNothingElse)
{
    const struct {
        int lines, score, hiscore;
        const char *text;
        bool cut_off;
    } cases[] = {
        {0, 0, 0, "Lines: 0 Score: 0 / 0", false},
        {12, 3456, 78901, "Lines: 12 Score: 3456 / 78901", false},
        {31, 1234567, 998, "Lines: 31 Score: 1234567 / 998", false},
        {2147483647, 2147483647, 2147483647,
         "Lines: 2147483647 Score: 2147483647 / 2147483647", true},
    };
    game::running = 0;   // the preview would stand just below the text
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        game::lines = c.lines;
        game::score = c.score;
        game::hiscore = c.hiscore;
        clear_to_color(game::buffer, UNTOUCHED);
        game::draw_screen();

        // Each character is an 8 by 8 cell, all of it painted: white set pixels on
        // black, from (4, 4), cut off at the picture's right edge, not wrapped.
        int right = 4 + 8 * (int)strlen(c.text) - 1;
        EXPECT_EQ(right > 287, c.cut_off);
        if (right > 287)
            right = 287;
        int white = 0, black = 0;
        for (int y = 4; y <= 11; y++) {
            for (int x = 4; x <= right; x++) {
                white += test::buffer_pixel(x, y) == 15;
                black += test::buffer_pixel(x, y) == 0;
            }
        }
        EXPECT_EQ(white + black, 8 * (right - 3)) << "only white and black in the text";
        EXPECT_GT(white, 0);
        EXPECT_GT(black, 0);
        EXPECT_TRUE(pixels_are(0, 0, 287, 3, UNTOUCHED));
        EXPECT_TRUE(pixels_are(0, 12, 287, 15, UNTOUCHED));
        EXPECT_TRUE(pixels_are(0, 4, 3, 11, UNTOUCHED));
        if (right < 287) {
            EXPECT_TRUE(pixels_are(right + 1, 4, 287, 11, UNTOUCHED));
        }

        bool runs_past;
        EXPECT_TRUE(status_row_is(c.text, &runs_past));
        EXPECT_EQ(runs_past, c.cut_off);
        EXPECT_TRUE(cell_looks(0, 1, looks[8])) << "the line below is the board's";
        EXPECT_TRUE(cell_looks(17, 1, looks[8]));
    }
}

TEST_F(DrawTest, DrawScreenCopiesTheFinishedPictureOnceThenRests)
{
    set_well({"..33..7..."});
    place_piece(game::PIECE_Z, 8, 4, 1);
    game::next_piece = game::PIECE_J;
    game::next_shape = 0x12590456;
    game::score = 42;
    clear_to_color(screen, UNTOUCHED);
    game::draw_screen();

    ASSERT_EQ(test::calls.size(), 2u);
    EXPECT_EQ(test::calls[0].kind, test::Call::PICTURE);
    EXPECT_EQ(test::calls[1].kind, test::Call::REST);
    EXPECT_EQ(test::calls[1].ms, 50);
    int differ = 0;
    for (int y = 0; y < game::WINDOW_H; y++)
        for (int x = 0; x < game::WINDOW_W; x++)
            differ += test::screen_pixel(x, y) != test::buffer_pixel(x, y);
    EXPECT_EQ(differ, 0) << "the screen shows the whole picture, text and pieces too";
    EXPECT_EQ(test::screen_pixel(144, 96), 11);   // a block of the Z, board (9, 5)
}

}  // namespace
