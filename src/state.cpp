// The game's shared state with its start values, and the reset that tests use.
#include <string.h>

#include "game.h"

namespace game {

signed char board[BOARD_CELLS];   // all 0 until init_board() walls the well in
int piece = 0;
int rotation = 0;
int shape = 0;
int next_piece = 0;     // 0 so that the first new_piece() makes an O current, unseen
int next_shape = 0;
int px = 0;
int py = 0;
int fall_delay = 0;
int score = 0;
int lines = 0;
int hiscore = 0;
int line_bonus = 0;     // points for the next row removed by the current lock
int running = 1;        // cleared by Escape, or by a new piece that has no room
int frame_count = 0;    // auto-repeat counts frames, not milliseconds
int repeat_start = 0;   // frame of the press that started the auto-repeat; 0 idle
int move_idle = 0;      // the last movement reading found no movement key
int rotate_held = 0;    // Up was seen held and has not been seen released since
int saved_px = 0;
int saved_py = 0;
int saved_rotation = 0;
int saved_score = 0;
float noise = 0.0f;
float volume = 0.0f;
BITMAP *buffer = nullptr;        // made once at start-up, never freed
SAMPLE *clear_sound = nullptr;   // likewise; stays null if it could not be made

void reset_state()
{
    memset(board, 0, sizeof board);
    piece = 0;
    rotation = 0;
    shape = 0;
    next_piece = 0;
    next_shape = 0;
    px = 0;
    py = 0;
    fall_delay = 0;
    score = 0;
    lines = 0;
    hiscore = 0;
    line_bonus = 0;
    running = 1;
    frame_count = 0;
    repeat_start = 0;
    move_idle = 0;
    rotate_held = 0;
    saved_px = 0;
    saved_py = 0;
    saved_rotation = 0;
    saved_score = 0;
    noise = 0.0f;
    volume = 0.0f;
}

}  // namespace game
