// The board's layout, the piece masks, new_piece(), test_piece() and fill_row().
#include "support.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace {

using test::place_piece;
using test::set_well;
using test::well_text;

using Cell = std::pair<int, int>;   // (column, row), or (dx, dy) inside a piece's box

int index_of(int col, int row)
{
    return row * game::BOARD_COLS + col;
}

// The four blocks of the low 16 bits of a mask, placed with the box at (col, row),
// in entry order.
std::vector<Cell> cells_of(int mask, int col, int row)
{
    std::vector<Cell> cells;
    for (int block = 0; block < 4; block++) {
        int n = (mask >> (4 * block)) & 15;
        cells.push_back({col + n % 4, row + n / 4});
    }
    return cells;
}

std::vector<Cell> sorted(std::vector<Cell> cells)
{
    std::sort(cells.begin(), cells.end());
    return cells;
}

// The blocks of a box drawing such as ".#../###.": rows from the top, '#' a block.
std::vector<Cell> cells_of_drawing(const char *drawing)
{
    std::vector<Cell> cells;
    int dx = 0, dy = 0;
    for (const char *ch = drawing; *ch; ch++) {
        if (*ch == '/') {
            dx = 0;
            dy++;
            continue;
        }
        if (*ch == '#')
            cells.push_back({dx, dy});
        dx++;
    }
    return sorted(cells);
}

// The indices whose cells differ from a copy taken earlier.
std::vector<int> changed_since(const signed char *before)
{
    std::vector<int> changed;
    for (int i = 0; i < game::BOARD_CELLS; i++)
        if (game::board[i] != before[i])
            changed.push_back(i);
    return changed;
}

// The well as text with the given rows at its bottom and empty rows above them, in
// the form of test::well_text().
std::string well_with(std::initializer_list<const char *> bottom_rows)
{
    std::string text;
    for (int row = 0; row < game::WELL_ROWS - (int)bottom_rows.size(); row++)
        text += "..........\n";
    for (const char *row : bottom_rows)
        text += std::string(row) + "\n";
    return text;
}

// Every rotation of every piece: its mask, the odd mask that an even lookup leaves
// in the high half (0 after an odd lookup, and for O), and the box it fills.
struct Rotation {
    int piece, rotation, mask, high;
    const char *drawing;
};
const Rotation rotations[] = {
    {game::PIECE_O, 0, 0x0145, 0x0000, "##../##.."},
    {game::PIECE_I, 0, 0x0123, 0x048C, "####"},
    {game::PIECE_I, 1, 0x048C, 0x0000, "#.../#.../#.../#..."},
    {game::PIECE_Z, 0, 0x0156, 0x1458, "##../.##."},
    {game::PIECE_Z, 1, 0x1458, 0x0000, ".#../##../#..."},
    {game::PIECE_S, 0, 0x1245, 0x0459, ".##./##.."},
    {game::PIECE_S, 1, 0x0459, 0x0000, "#.../##../.#.."},
    {game::PIECE_T, 0, 0x1456, 0x1569, ".#../###."},
    {game::PIECE_T, 1, 0x1569, 0x0000, ".#../.##./.#.."},
    {game::PIECE_T, 2, 0x4569, 0x1459, "..../###./.#.."},
    {game::PIECE_T, 3, 0x1459, 0x0000, ".#../##../.#.."},
    {game::PIECE_L, 0, 0x2456, 0x159A, "..#./###."},
    {game::PIECE_L, 1, 0x159A, 0x0000, ".#../.#../.##."},
    {game::PIECE_L, 2, 0x4568, 0x126A, "..../###./#..."},
    {game::PIECE_L, 3, 0x126A, 0x0000, ".##./..#./..#."},
    {game::PIECE_J, 0, 0x0456, 0x1259, "#.../###."},
    {game::PIECE_J, 1, 0x1259, 0x0000, ".##./.#../.#.."},
    {game::PIECE_J, 2, 0x456A, 0x269A, "..../###./..#."},
    {game::PIECE_J, 3, 0x269A, 0x0000, "..#./..#./.##."},
};

// The mask of a piece at a rotation, from the table above.
const Rotation &rotation_of(int p, int rot)
{
    for (const Rotation &r : rotations)
        if (r.piece == p && r.rotation == rot)
            return r;
    ADD_FAILURE() << "no rotation " << rot << " of piece " << p;
    return rotations[0];
}

// A quarter turn clockwise on the screen, where rows grow downward, about box cell
// (1, 1), then shifted by (shift, 0).
std::vector<Cell> turned(const std::vector<Cell> &cells, int shift)
{
    std::vector<Cell> out;
    for (const Cell &c : cells)
        out.push_back({1 - (c.second - 1) + shift, 1 + (c.first - 1)});
    return sorted(out);
}

// The same blocks moved so that their leftmost and topmost blocks touch the box's edges.
std::vector<Cell> normalised(std::vector<Cell> cells)
{
    int left = 4, top = 4;
    for (const Cell &c : cells) {
        left = std::min(left, c.first);
        top = std::min(top, c.second);
    }
    for (Cell &c : cells)
        c = {c.first - left, c.second - top};
    return sorted(cells);
}

using BoardTest = test::GameTest;

TEST_F(BoardTest, InitBoardEmptiesExactlyTheWellAndGreysEverythingElse)
{
    memset(game::board, 5, sizeof game::board);   // whatever stood there before
    game::init_board();

    int empty = 0;
    for (int row = 0; row < game::BOARD_ROWS; row++) {
        for (int col = 0; col < game::BOARD_COLS; col++) {
            bool in_well = row <= 19 && col >= 4 && col <= 13;
            int value = game::board[index_of(col, row)];
            EXPECT_EQ(value, in_well ? 0 : 8) << "column " << col << ", row " << row;
            empty += value == 0;
        }
    }
    EXPECT_EQ(empty, 200);
    EXPECT_EQ(sizeof game::board, 432u);
}

TEST_F(BoardTest, FillRowWritesTheTenWellCellsOfItsRowOnly)
{
    signed char before[game::BOARD_CELLS];
    memcpy(before, game::board, sizeof before);
    game::fill_row(5, 8);
    std::vector<int> expected;
    for (int i = 94; i <= 103; i++)
        expected.push_back(i);
    EXPECT_EQ(changed_since(before), expected);
    for (int i = 94; i <= 103; i++)
        EXPECT_EQ(game::board[i], 8) << "index " << i;
    EXPECT_EQ(game::board[93], 8);    // the wall on the left of row 5
    EXPECT_EQ(game::board[104], 8);   // and on its right

    game::fill_row(5, 0);   // as the row removal empties a row
    EXPECT_TRUE(changed_since(before).empty());
}

TEST_F(BoardTest, FillRowStoresTheLowEightBitsOfTheValue)
{
    game::fill_row(19, 0x104);
    EXPECT_EQ(well_text(), well_with({"4444444444"}));
    game::fill_row(19, 0x200);
    EXPECT_EQ(well_text(), well_with({}));
}

TEST_F(BoardTest, SetShapeGivesEveryRotationsBlocksWithTheNeighbourInTheHighHalf)
{
    for (const Rotation &r : rotations) {
        SCOPED_TRACE(testing::Message() << "piece " << r.piece << ", rotation " << r.rotation);
        game::shape = 0x7777;   // stale, from some other piece
        game::rotation = r.rotation;
        game::set_shape(r.piece);
        EXPECT_EQ(game::shape & 0xFFFF, r.mask);
        EXPECT_EQ(game::shape >> 16, r.high);
        std::vector<Cell> blocks = sorted(cells_of(game::shape, 0, 0));
        EXPECT_EQ(blocks, cells_of_drawing(r.drawing));
        EXPECT_EQ(std::set<Cell>(blocks.begin(), blocks.end()).size(), 4u);
        EXPECT_EQ(game::rotation, r.rotation);   // set_shape only reads it
    }
}

TEST_F(BoardTest, EachTurnGoesToTheNextForm)
{
    const struct { int piece, count; } counts[] = {
        {game::PIECE_O, 1}, {game::PIECE_I, 2}, {game::PIECE_Z, 2}, {game::PIECE_S, 2},
        {game::PIECE_T, 4}, {game::PIECE_L, 4}, {game::PIECE_J, 4}};
    for (const auto &c : counts) {
        SCOPED_TRACE(testing::Message() << "piece " << c.piece);
        EXPECT_EQ(game::rotation_count[c.piece], c.count);
        for (int rot = 0; rot < c.count; rot++) {
            place_piece(c.piece, 0, 0, rot);
            std::vector<Cell> from = sorted(cells_of(game::shape, 0, 0));
            place_piece(c.piece, 0, 0, (rot + 1) % c.count);
            std::vector<Cell> to = sorted(cells_of(game::shape, 0, 0));
            // Clockwise on the screen, wherever the box puts the result.
            EXPECT_EQ(normalised(turned(from, 0)), normalised(to)) << "turn from " << rot;
            if (c.count == 2) {
                EXPECT_NE(from, to) << "the two forms of a piece differ";
            }
        }
    }

    // T turns about box cell (1, 1); the last forms of L and J stand one column
    // right of where that turn would put them.
    for (int rot = 0; rot < 4; rot++) {
        SCOPED_TRACE(testing::Message() << "turn from " << rot);
        std::vector<Cell> t_from = cells_of_drawing(rotation_of(game::PIECE_T, rot).drawing);
        place_piece(game::PIECE_T, 0, 0, (rot + 1) % 4);
        EXPECT_EQ(turned(t_from, 0), sorted(cells_of(game::shape, 0, 0)));
    }
    for (int p : {game::PIECE_L, game::PIECE_J}) {
        SCOPED_TRACE(testing::Message() << "piece " << p);
        place_piece(p, 0, 0, 2);
        std::vector<Cell> from = sorted(cells_of(game::shape, 0, 0));
        place_piece(p, 0, 0, 3);
        EXPECT_EQ(turned(from, 1), sorted(cells_of(game::shape, 0, 0)));
    }
}

TEST_F(BoardTest, NewPieceBringsTheNextPieceInAtItsSpawnPlace)
{
    // Each piece's rotation-0 blocks, box at column 7 of row 0.
    const struct { int piece; std::vector<Cell> cells; } spawns[] = {
        {game::PIECE_O, {{7, 0}, {8, 0}, {7, 1}, {8, 1}}},
        {game::PIECE_I, {{7, 0}, {8, 0}, {9, 0}, {10, 0}}},
        {game::PIECE_Z, {{7, 0}, {8, 0}, {8, 1}, {9, 1}}},
        {game::PIECE_S, {{8, 0}, {9, 0}, {7, 1}, {8, 1}}},
        {game::PIECE_T, {{8, 0}, {7, 1}, {8, 1}, {9, 1}}},
        {game::PIECE_L, {{9, 0}, {7, 1}, {8, 1}, {9, 1}}},
        {game::PIECE_J, {{7, 0}, {7, 1}, {8, 1}, {9, 1}}}};
    signed char before[game::BOARD_CELLS];
    memcpy(before, game::board, sizeof before);
    for (const auto &s : spawns) {
        SCOPED_TRACE(testing::Message() << "piece " << s.piece);
        // A piece that fell a long way, turned, at the top speed.
        place_piece(game::PIECE_J, 12, 17, 3);
        game::fall_delay = 2;
        game::next_piece = s.piece;
        game::new_piece();
        EXPECT_EQ(game::piece, s.piece);
        EXPECT_EQ(game::px, 7);
        EXPECT_EQ(game::py, 0);
        EXPECT_EQ(game::rotation, 0);
        EXPECT_EQ(game::fall_delay, 10);
        EXPECT_EQ(sorted(cells_of(game::shape, game::px, game::py)), sorted(s.cells));
        EXPECT_EQ(game::test_piece(0), 0) << "spawns on empty well cells";
    }
    EXPECT_TRUE(changed_since(before).empty());
}

TEST_F(BoardTest, NewPieceDrawsTheNextPieceAsRandModSeven)
{
    const unsigned seed = 20240611;
    std::vector<int> draws;
    srand(seed);
    for (int i = 0; i < 100; i++)
        draws.push_back(rand());

    srand(seed);
    std::set<int> seen;
    for (int i = 0; i < 100; i++) {
        SCOPED_TRACE(testing::Message() << "call " << i << ", draw " << draws[i]);
        int before = game::next_piece;
        game::rotation = i % 4;   // the falling piece's rotation must not reach the preview
        game::new_piece();
        EXPECT_EQ(game::piece, before);
        EXPECT_EQ(game::next_piece, draws[i] % 7);
        const Rotation &preview = rotation_of(game::next_piece, 0);
        EXPECT_EQ(game::next_shape, preview.high << 16 | preview.mask);
        EXPECT_EQ(game::shape & 0xFFFF, rotation_of(game::piece, 0).mask);
        seen.insert(game::next_piece);
    }
    EXPECT_EQ(seen.size(), 7u) << "the draws reach every piece";
}

TEST_F(BoardTest, StartUpsTwoCallsMakeTheFirstDrawFallAndTheSecondWait)
{
    // A seed whose first two draws are two different pieces, neither of them O, so
    // that the start value of next_piece and the order of the draws both show.
    unsigned seed = 1;
    int first, second;
    for (;; seed++) {
        srand(seed);
        first = rand() % 7;
        second = rand() % 7;
        if (first != second && first != 0 && second != 0)
            break;
    }

    srand(seed);
    game::new_piece();
    EXPECT_EQ(game::piece, game::PIECE_O);   // the start value of next_piece, never seen
    EXPECT_EQ(game::next_piece, first);
    game::new_piece();
    EXPECT_EQ(game::piece, first);
    EXPECT_EQ(game::next_piece, second);
    EXPECT_EQ(game::shape & 0xFFFF, rotation_of(first, 0).mask);
    EXPECT_EQ(game::next_shape & 0xFFFF, rotation_of(second, 0).mask);
    EXPECT_EQ(game::px, 7);
    EXPECT_EQ(game::py, 0);
}

TEST_F(BoardTest, TestPieceSumsTheFourCellsUnderThePiece)
{
    // Well rows 18 and 19; board column 7 is well column 3.
    const struct {
        const char *what, *row18, *row19;
        int piece, rot, col, row, sum;
    } cases[] = {
        {"four empty cells", "..........", "..........", game::PIECE_T, 0, 7, 10, 0},
        {"one block on the left wall", "..........", "..........", game::PIECE_I, 0, 3, 10, 8},
        {"one block on a locked J", "..........", "...7......", game::PIECE_O, 0, 7, 18, 7},
        {"two blocks on locked O cells", "..........", "1..1......", game::PIECE_I, 0, 4, 19, 2},
        {"a locked I and a locked L add up", "..2.......", "..6.......", game::PIECE_I, 1, 6, 16, 8},
        {"two blocks in the floor", "..........", "..........", game::PIECE_O, 0, 7, 19, 16},
        {"all four in the right margin", "..........", "..........", game::PIECE_I, 0, 14, 0, 32},
        {"in the notches of locked cells", ".7..3.....", "1..1......", game::PIECE_S, 0, 5, 18, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        game::init_board();
        set_well({c.row18, c.row19});
        signed char before[game::BOARD_CELLS];
        memcpy(before, game::board, sizeof before);
        place_piece(c.piece, c.col, c.row, c.rot);
        EXPECT_EQ(game::test_piece(0), c.sum);
        EXPECT_TRUE(changed_since(before).empty()) << "a test writes nothing";
    }
}

TEST_F(BoardTest, StampWritesThePieceNumberPlusOneUnderItsBlocks)
{
    place_piece(game::PIECE_S, 7, 17);
    game::test_piece(1);
    EXPECT_EQ(well_text(), well_with({"....44....", "...44.....", ".........."}));

    const struct { int piece, value; } values[] = {
        {game::PIECE_O, 1}, {game::PIECE_I, 2}, {game::PIECE_Z, 3}, {game::PIECE_S, 4},
        {game::PIECE_T, 5}, {game::PIECE_L, 6}, {game::PIECE_J, 7}};
    for (const auto &v : values) {
        SCOPED_TRACE(testing::Message() << "piece " << v.piece);
        game::init_board();
        signed char before[game::BOARD_CELLS];
        memcpy(before, game::board, sizeof before);
        place_piece(v.piece, 5, 12, 1 % game::rotation_count[v.piece]);
        game::test_piece(1);
        std::vector<int> expected;
        for (const Cell &c : cells_of(game::shape, 5, 12))
            expected.push_back(index_of(c.first, c.second));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(changed_since(before), expected);
        for (int i : expected)
            EXPECT_EQ(game::board[i], v.value) << "index " << i;
    }
}

// The places a frame can test one step away from a free position, next to the floor
// and the walls: the margins and the hidden rows take the overhang. The probe shows
// which four cells a test reads: on an otherwise zero board they hold 1, 2, 4 and 8,
// and only those four cells, each read once, sum to 15.
TEST_F(BoardTest, TestsNextToTheFloorAndWallsReadOnlyTheCellsUnderThePiece)
{
    const struct {
        const char *what;
        int piece, rot, col, row;
        Cell cells[4];
        int sum;   // on the real board
    } cases[] = {
        {"flat I resting on row 19, turned upright", game::PIECE_I, 1, 7, 19,
         {{7, 19}, {7, 20}, {7, 21}, {7, 22}}, 24},
        {"the same turn with Down, at column 10: highest index 424", game::PIECE_I, 1, 10, 20,
         {{10, 20}, {10, 21}, {10, 22}, {10, 23}}, 32},
        {"upright I in column 13 turned flat while moving right", game::PIECE_I, 0, 14, 6,
         {{14, 6}, {15, 6}, {16, 6}, {17, 6}}, 32},
        {"T against the left wall turned while moving left", game::PIECE_T, 2, 2, 5,
         {{2, 6}, {3, 6}, {4, 6}, {3, 7}}, 24},
        {"L against the left wall turned while moving left", game::PIECE_L, 0, 2, 5,
         {{4, 5}, {2, 6}, {3, 6}, {4, 6}}, 16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        place_piece(c.piece, c.col, c.row, c.rot);

        game::init_board();
        EXPECT_EQ(game::test_piece(0), c.sum);

        memset(game::board, 0, sizeof game::board);
        int value = 1;
        for (const Cell &cell : c.cells) {
            int i = index_of(cell.first, cell.second);
            ASSERT_LT(i, game::BOARD_CELLS);
            game::board[i] = (signed char)value;
            value *= 2;
        }
        EXPECT_EQ(game::test_piece(0), 15);
    }
}

}  // namespace
