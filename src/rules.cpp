// Gravity, the one test of each frame with its undo, the lock, row removal and scoring.
#include <limits.h>
#include <string.h>

#include "game.h"

namespace game {

// Score and row count stop at the top of int rather than wrap into undefined
// behaviour; no real game gets there.
int add_capped(int a, int b)
{
    return a > INT_MAX - b ? INT_MAX : a + b;
}

// Lowers the fall countdown; on reaching 0 the piece drops a row and the frame is a
// fall frame, which reads no other key. Returns whether it is one.
bool count_down_fall()
{
    fall_delay--;
    if (fall_delay != 0)
        return false;
    py = saved_py + 1;
    return true;
}

// The speed-up: one frame fewer between falls for every ten rows removed, never
// fewer than two.
static void reload_fall_delay()
{
    fall_delay = SPAWN_FALL_DELAY - lines / 10;
    if (fall_delay <= 1)
        fall_delay = 2;
}

// Everything the frame did to the piece is tested together, once. On overlap all of
// it goes back, the Down point with it; only a blocked fall locks. A fall frame is
// the one whose countdown is still at 0 here.
void resolve_move()
{
    set_shape(piece);
    if (test_piece(0) == 0) {
        if (fall_delay == 0)
            reload_fall_delay();
        return;
    }
    px = saved_px;
    py = saved_py;
    rotation = saved_rotation;
    score = saved_score;
    set_shape(piece);
    if (fall_delay == 0)
        lock_piece();
}

// The piece becomes board cells where it stood at the frame start. The next piece is
// already in when the rows go, and is tested only against what the removal left.
void lock_piece()
{
    test_piece(1);
    new_piece();
    remove_rows();
    if (test_piece(0) != 0)
        running = 0;
}

// Moves the rows above full row r down over it and scores it, with a picture and a
// pause so that the player sees each row go.
static void remove_row(int r)
{
    memmove(board + BOARD_COLS, board, (size_t)r * BOARD_COLS);
    play_clear_sound();
    fill_row(0, 0);
    lines = add_capped(lines, 1);
    score = add_capped(score, line_bonus);
    line_bonus *= 10;   // a lock fills at most four rows, so this stays below 10^6
    draw_screen();
    rest(FRAME_MS);
}

// Scans the well bottom up. A removed row is tested again at the same index, since it
// now holds the row that was above it.
void remove_rows()
{
    line_bonus = 10;
    int r = WELL_ROWS - 1;
    for (;;) {
        if (memchr(board + r * BOARD_COLS + WELL_LEFT, 0, WELL_COLS) == nullptr) {
            remove_row(r);
            continue;
        }
        if (r == 0)
            break;
        r--;
    }
}

}  // namespace game
