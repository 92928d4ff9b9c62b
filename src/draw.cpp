// The picture: cells, pieces and the status line, drawn into the off-screen bitmap
// and copied to the window whole.
#include "game.h"

namespace game {

// The status row is the one part of the picture that draw_screen() does not repaint
// in full, so each frame starts from black.
void clear_buffer()
{
    clear_bitmap(buffer);
}

// Fills (size + 1) by (size + 1) pixels from the cell's top-left corner.
void draw_square(int col, int row, int colour, int size)
{
    int x = col * CELL_PX;
    int y = row * CELL_PX;
    rectfill(buffer, x, y, x + size, y + size, colour);
}

// A cell is its colour over the top-left 14 by 14 pixels, with a 2-pixel edge at the
// right and bottom: black under the dark colours, the dark form under the bright
// ones, so a falling block is edged in the colour it takes once locked.
void draw_block(int col, int row, int colour)
{
    int edge;
    if ((unsigned)(colour - 1) > 14)
        edge = colour;   // only the empty cell: all black
    else if (colour <= 7)
        edge = 0;
    else
        edge = colour - 8;
    draw_square(col, row, edge, 15);
    draw_square(col, row, colour, 13);
}

// Draws the four blocks of a mask in the bright colour of piece p; only the low
// 16 bits of the mask are read.
void draw_piece(int col, int row, int mask, int p)
{
    for (int block = 0; block < 4; block++) {
        int n = mask & 15;
        draw_block(col + (n & 3), row + (n >> 2), p + 9);
        mask /= 16;
    }
}

// The whole picture from the state as it is now, one copy to the window, then the
// pause that paces the game.
void draw_screen()
{
    for (int i = 0; i < DRAWN_CELLS; i++)
        draw_block(i % BOARD_COLS, i / BOARD_COLS + 1, board[i]);
    if (running) {
        draw_piece(px, py + 1, shape, piece);
        draw_piece(0, 1, next_shape, next_piece);
    }
    // The opaque background repaints every character cell, so a longer number drawn
    // over a shorter one leaves nothing of the old digits.
    textprintf_ex(buffer, font, 4, 4, 15, 0, "Lines: %d Score: %d / %d", lines, score,
                  hiscore);
    blit(buffer, screen, 0, 0, 0, 0, WINDOW_W, WINDOW_H);
    rest(FRAME_MS);
}

}  // namespace game
