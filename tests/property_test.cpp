// Random play through the real frame: thousands of games with random keys held, and
// after every frame the rules that hold whatever the player does.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <sstream>
#include <string>

#include "support.h"

namespace {

// The pieces' masks as the game's tables are meant to hold them, one row a piece in
// the order O, I, Z, S, T, L, J, one entry a rotation: four 4-bit entries dx + 4 * dy.
const int MASKS[game::PIECE_COUNT][4] = {
    {0x0145},
    {0x0123, 0x048C},
    {0x0156, 0x1458},
    {0x1245, 0x0459},
    {0x1456, 0x1569, 0x4569, 0x1459},
    {0x2456, 0x159A, 0x4568, 0x126A},
    {0x0456, 0x1259, 0x456A, 0x269A},
};
const int ROTATIONS[game::PIECE_COUNT] = {1, 2, 2, 2, 4, 4, 4};

// Points of a lock that removes 0 to 4 rows: 10, 100, 1000, 10000 for the first to
// the fourth row.
const int LOCK_POINTS[5] = {0, 10, 110, 1110, 11110};

// The games are shared out over shards that ctest runs side by side.
const int SHARDS = 8;
const int GAMES_PER_SHARD = 250;
const uint64_t FIRST_SEED = 1000;
const int FRAME_LIMIT = 20000;   // no game of random keys lasts this long; a stuck one does

// A random player with a generator of its own, so that it never takes a draw from the
// rand() that chooses the pieces. Each game gets its own habits: how likely each
// arrow key is held, and how often a key is reconsidered.
struct Player {
    uint64_t state;
    int hold_percent[4];   // Right, Left, Down, Up
    int change_percent;
    bool held[4] = {};

    explicit Player(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1)
    {
        for (int &p : hold_percent)
            p = (int)(next() % 70);
        hold_percent[2] += 20;   // Down now and then keeps the games short
        change_percent = 5 + (int)(next() % 96);
    }

    // splitmix64
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    bool chance(int percent) { return (int)(next() % 100) < percent; }

    // Sets the key array for one frame and returns whether Escape is held. Escape
    // comes about once in 1000 frames, so most games end with a full well.
    bool press_keys()
    {
        static const int codes[4] = {KEY_RIGHT, KEY_LEFT, KEY_DOWN, KEY_UP};
        for (int k = 0; k < 4; k++) {
            if (chance(change_percent))
                held[k] = chance(hold_percent[k]);
            key[codes[k]] = held[k];
        }
        bool escape = next() % 1000 == 0;
        key[KEY_ESC] = escape;
        return escape;
    }

    // Starts most games part-way: the bottom rows of the well full but for one hole
    // each, the holes often one above the other, and some rows already removed, so
    // that games are short, every fall speed comes up and locks complete rows. One
    // game in fifty starts from the empty well.
    void lay_rubble()
    {
        if (next() % 50 == 0)
            return;
        game::lines = (int)(next() % 130);
        game::score = game::lines * 10 + (int)(next() % 500);
        int height = 6 + (int)(next() % 11);
        int hole = (int)(next() % game::WELL_COLS);
        for (int row = game::WELL_ROWS - 1; row >= game::WELL_ROWS - height; row--) {
            if (chance(30))
                hole = (int)(next() % game::WELL_COLS);
            for (int c = 0; c < game::WELL_COLS; c++)
                game::board[row * game::BOARD_COLS + game::WELL_LEFT + c] =
                    (signed char)(c == hole ? 0 : 1 + next() % 7);
        }
    }
};

int cell(const signed char *board, int col, int row)
{
    return board[row * game::BOARD_COLS + col];
}

// Whether the four blocks of a mask at (col, row) all lie on empty cells of a board.
bool fits(const signed char *board, int mask, int col, int row)
{
    for (int block = 0; block < 4; block++, mask >>= 4) {
        int n = mask & 15;
        int c = col + n % 4, r = row + n / 4;
        if (c < 0 || c >= game::BOARD_COLS || r < 0 || r >= game::BOARD_ROWS ||
            cell(board, c, r) != 0)
            return false;
    }
    return true;
}

int filled_well_cells(const signed char *board)
{
    int n = 0;
    for (int row = 0; row < game::WELL_ROWS; row++)
        for (int c = game::WELL_LEFT; c < game::WELL_LEFT + game::WELL_COLS; c++)
            n += cell(board, c, row) != 0;
    return n;
}

// What a frame starts from, for comparing with what it leaves.
struct Snapshot {
    signed char board[game::BOARD_CELLS];
    int piece, next_piece, rotation, px, py, fall_delay;
    int score, lines, hiscore, frame_count;

    Snapshot()
    {
        memcpy(board, game::board, sizeof board);
        piece = game::piece;
        next_piece = game::next_piece;
        rotation = game::rotation;
        px = game::px;
        py = game::py;
        fall_delay = game::fall_delay;
        score = game::score;
        lines = game::lines;
        hiscore = game::hiscore;
        frame_count = game::frame_count;
    }
};

// Collects the first rule a frame breaks.
struct Verdict {
    std::string fault;
    void require(bool ok, const char *rule)
    {
        if (!ok && fault.empty())
            fault = rule;
    }
};

void check_board(Verdict &v)
{
    bool walls_grey = true, well_in_range = true, no_full_row = true;
    for (int row = 0; row < game::BOARD_ROWS; row++) {
        int filled = 0;
        for (int c = 0; c < game::BOARD_COLS; c++) {
            int value = cell(game::board, c, row);
            bool in_well = row < game::WELL_ROWS && c >= game::WELL_LEFT &&
                           c < game::WELL_LEFT + game::WELL_COLS;
            if (!in_well) {
                walls_grey &= value == game::GREY;
            } else {
                // Grey reaches the well only in the fill after the game.
                well_in_range &= value >= 0 && value <= 7;
                filled += value != 0;
            }
        }
        no_full_row &= filled < game::WELL_COLS;
    }
    v.require(walls_grey, "margins, floor and hidden rows are all grey");
    v.require(well_in_range, "every well cell is empty or a locked piece's 1 to 7");
    v.require(no_full_row, "no full well row is left at the end of a frame");
}

void check_pieces(Verdict &v)
{
    v.require(game::piece >= 0 && game::piece < game::PIECE_COUNT, "piece is 0 to 6");
    v.require(game::next_piece >= 0 && game::next_piece < game::PIECE_COUNT,
              "next piece is 0 to 6");
    v.require(game::py >= 0, "py is never negative");
    if (!v.fault.empty())
        return;
    v.require(game::rotation >= 0 && game::rotation < ROTATIONS[game::piece],
              "rotation is below the piece's count of rotations");
    if (!v.fault.empty())
        return;
    v.require((game::shape & 0xFFFF) == MASKS[game::piece][game::rotation],
              "shape is the mask of the piece at its rotation");
    v.require((game::next_shape & 0xFFFF) == MASKS[game::next_piece][0],
              "the preview is the next piece at rotation 0");
}

// A frame that is not a fall frame: at most one step sideways or down and one turn,
// a point for a Down that stands, and nothing else changes.
void check_key_frame(Verdict &v, const Snapshot &b, bool escape)
{
    v.require(memcmp(game::board, b.board, sizeof b.board) == 0, "only a fall changes the board");
    v.require(game::piece == b.piece, "the piece stays until it locks");
    v.require(game::lines == b.lines, "rows go only at a lock");
    v.require(game::fall_delay == b.fall_delay - 1, "the countdown goes down by one");
    int dx = game::px - b.px, dy = game::py - b.py;
    v.require(dx >= -1 && dx <= 1 && (dy == 0 || dy == 1) && !(dx && dy),
              "at most one column or one row of movement");
    v.require(game::score - b.score == dy, "one point for a Down that stands, none else");
    v.require(game::running == !escape, "a key frame ends the game only by Escape");
}

// A fall frame whose fall fits: the piece drops a row and nothing else changes.
void check_fall(Verdict &v, const Snapshot &b, bool escape)
{
    v.require(game::piece == b.piece && game::px == b.px && game::py == b.py + 1 &&
                  game::rotation == b.rotation,
              "a fall that fits drops the piece one row and nothing else");
    v.require(memcmp(game::board, b.board, sizeof b.board) == 0,
              "a fall that fits leaves the board alone");
    v.require(game::score == b.score && game::lines == b.lines, "a fall earns nothing");
    int delay = 10 - game::lines / 10;
    v.require(game::fall_delay == (delay < 2 ? 2 : delay),
              "after a fall the countdown is 10 less a frame per ten rows, at least 2");
    v.require(game::running == !escape, "a fall ends the game only by Escape");
}

// A fall frame whose fall is blocked: the piece locks where it stood, full rows go
// with their points, and the next piece comes in at its spawn place.
void check_lock(Verdict &v, const Snapshot &b, bool escape)
{
    v.require(game::piece == b.next_piece && game::px == game::SPAWN_PX && game::py == 0 &&
                  game::rotation == 0 && game::fall_delay == 10,
              "a blocked fall brings the next piece in at rotation 0 at its spawn place");
    int removed = game::lines - b.lines;
    v.require(removed >= 0 && removed <= 4, "a lock removes 0 to 4 rows");
    if (!v.fault.empty())
        return;
    v.require(game::score - b.score == LOCK_POINTS[removed],
              "a lock scores its rows, each ten times the one before");
    v.require(filled_well_cells(game::board) == filled_well_cells(b.board) + 4 - 10 * removed,
              "a lock adds the piece's four cells and takes ten for each removed row");
    if (removed == 0) {
        signed char expected[game::BOARD_CELLS];
        memcpy(expected, b.board, sizeof expected);
        for (int block = 0, m = MASKS[b.piece][b.rotation]; block < 4; block++, m >>= 4) {
            int n = m & 15;
            expected[(b.py + n / 4) * game::BOARD_COLS + b.px + n % 4] =
                (signed char)(b.piece + 1);
        }
        v.require(memcmp(game::board, expected, sizeof expected) == 0,
                  "a lock writes piece + 1 where the piece stood at the frame start");
    }
    bool room = fits(game::board, MASKS[game::piece][0], game::SPAWN_PX, 0);
    v.require(game::running == (room && !escape),
              "the game goes on after a lock while the new piece has room and no Escape");
}

std::string describe(const Snapshot &b, bool escape)
{
    std::ostringstream out;
    out << "before: piece " << b.piece << " at (" << b.px << ", " << b.py << ") rotation "
        << b.rotation << ", fall_delay " << b.fall_delay << ", score " << b.score << ", lines "
        << b.lines << "\nafter:  piece " << game::piece << " at (" << game::px << ", "
        << game::py << ") rotation " << game::rotation << ", fall_delay " << game::fall_delay
        << ", score " << game::score << ", lines " << game::lines << ", hiscore "
        << game::hiscore << ", running " << game::running << "\nkeys: Right " << key[KEY_RIGHT]
        << " Left " << key[KEY_LEFT] << " Down " << key[KEY_DOWN] << " Up " << key[KEY_UP]
        << " Escape " << escape << "\nwell after:\n"
        << test::well_text();
    return out.str();
}

// What the game's start-up does once the library is up, from the seeding on. The
// row-clear sample's draws are left out, which only changes which pieces come.
void start_game(uint64_t seed)
{
    srand((unsigned)seed);
    game::begin_game();
}

class PropertyTest : public test::GameTest, public ::testing::WithParamInterface<int> {};

TEST_P(PropertyTest, random_keys_keep_every_rule_of_the_frame)
{
    long frames = 0;
    int removed_at_once[5] = {}, lost_full = 0, lost_by_escape = 0;
    int stored_best = 0;   // carried from game to game, like the stored best score
    for (int g = 0; g < GAMES_PER_SHARD; g++) {
        uint64_t seed = FIRST_SEED + (uint64_t)(GetParam() * GAMES_PER_SHARD + g);
        Player player(seed);
        game::reset_state();
        // Now and then a stored best score that this run never reached, or a
        // negative one, as a hand-edited file could hold.
        game::hiscore = g % 10 == 5 ? (int)(player.next() % 20000) - 1000 : stored_best;
        start_game(seed);
        player.lay_rubble();
        bool escape = false;
        int f = 0;
        for (; game::running && f < FRAME_LIMIT; f++) {
            Verdict v;
            v.require(fits(game::board, MASKS[game::piece][game::rotation], game::px, game::py),
                      "at a frame start the falling piece's cells are empty");
            Snapshot b;
            escape = player.press_keys();
            test::calls.clear();
            game::run_frame();
            frames++;

            v.require(game::frame_count == b.frame_count + 1, "each frame counts one");
            check_board(v);
            check_pieces(v);
            bool fall = b.fall_delay == 1;
            bool blocked = fall && !fits(b.board, MASKS[b.piece][b.rotation], b.px, b.py + 1);
            if (v.fault.empty()) {
                if (!fall)
                    check_key_frame(v, b, escape);
                else if (!blocked)
                    check_fall(v, b, escape);
                else
                    check_lock(v, b, escape);
            }
            int removed = game::lines - b.lines;
            if (v.fault.empty()) {
                v.require(test::count_calls(test::Call::PICTURE) == 1 + removed,
                          "one picture per removed row, and the frame's own");
                v.require(test::count_calls(test::Call::SOUND) == removed,
                          "one sound per removed row");
            }
            v.require(game::hiscore == (b.hiscore > game::score ? b.hiscore : game::score),
                      "the best score is the higher of the old one and the frame's score");
            if (!v.fault.empty()) {
                FAIL() << "seed " << seed << " (game " << g << "), frame " << f + 1 << ": "
                       << v.fault << "\n"
                       << describe(b, escape);
            }
            if (blocked)
                removed_at_once[removed]++;
        }
        ASSERT_EQ(game::running, 0) << "seed " << seed << ": game still running after "
                                     << FRAME_LIMIT << " frames";
        (escape ? lost_by_escape : lost_full)++;
        stored_best = game::hiscore;
    }
    // A run that never removed rows, or never filled the well, would prove little.
    EXPECT_GT(lost_full, GAMES_PER_SHARD / 2);
    EXPECT_GT(lost_by_escape, 0);
    EXPECT_GT(removed_at_once[1], 0);
    EXPECT_GT(removed_at_once[2] + removed_at_once[3] + removed_at_once[4], 0)
        << "no lock removed more than one row";
    std::cout << GAMES_PER_SHARD << " games, " << frames << " frames; locks removing";
    for (int n = 0; n <= 4; n++)
        std::cout << " " << n << " rows: " << removed_at_once[n] << (n < 4 ? "," : ";");
    std::cout << " " << lost_full << " games ended full, " << lost_by_escape << " by Escape\n";
}

INSTANTIATE_TEST_SUITE_P(Shards, PropertyTest, ::testing::Range(0, SHARDS));

}  // namespace
