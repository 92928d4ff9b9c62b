// The board, the piece tables, and the operations that place pieces on the board.
#include <stdlib.h>
#include <string.h>

#include "game.h"

namespace game {

// Two masks a word: the even rotation in the low half, the odd one in the high half.
// A mask holds four 4-bit entries dx + 4 * dy, one per block, in a 4 by 4 box.
const int shape_table[10] = {
    0x00000145,   // O 0
    0x048C0123,   // I 0, 1
    0x14580156,   // Z 0, 1
    0x04591245,   // S 0, 1
    0x15691456,   // T 0, 1
    0x14594569,   // T 2, 3
    0x159A2456,   // L 0, 1
    0x126A4568,   // L 2, 3
    0x12590456,   // J 0, 1
    0x269A456A,   // J 2, 3
};
const int shape_base[PIECE_COUNT] = {0, 1, 2, 3, 4, 6, 8};       // first word of each piece
const int rotation_count[PIECE_COUNT] = {1, 2, 2, 2, 4, 4, 4};

// Everything grey, then the well emptied. The rows under the floor stay grey as well:
// a flat I resting on the floor and turned upright reaches into them, and has to
// find them taken.
void init_board()
{
    memset(board, GREY, sizeof board);
    for (int row = WELL_ROWS - 1; row >= 0; row--)
        fill_row(row, 0);
}

// Reads the current rotation, whatever piece it is given.
void set_shape(int p)
{
    shape = shape_table[shape_base[p] + rotation / 2] >> (16 * (rotation % 2));
}

// The next piece becomes the falling one at its spawn place, and one draw of rand()
// chooses the piece after it.
void new_piece()
{
    py = 0;
    px = SPAWN_PX;
    piece = next_piece;
    next_piece = rand() % PIECE_COUNT;
    rotation = 0;
    fall_delay = SPAWN_FALL_DELAY;
    set_shape(next_piece);   // rotation is already 0, so the preview is always upright
    next_shape = shape;
    set_shape(piece);
}

// Returns the sum of the cells under the piece; nonzero is an overlap, since no cell
// is negative. With stamp set, writes piece + 1 into those cells first. No index is
// checked: the grey margins and hidden rows keep every tested place inside the board.
int test_piece(int stamp)
{
    int sum = 0;
    int m = shape;
    for (int block = 0; block < 4; block++) {
        int n = m & 15;
        int cell = (py + n / 4) * BOARD_COLS + px + n % 4;
        if (stamp)
            board[cell] = (signed char)(piece + 1);
        sum += board[cell];
        m >>= 4;
    }
    return sum;
}

// Sets the ten well cells of one row; the margins are never touched.
void fill_row(int row, int value)
{
    memset(board + row * BOARD_COLS + WELL_LEFT, value, WELL_COLS);
}

}  // namespace game
