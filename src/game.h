// Shared state and every procedure of the game, grouped by the file that defines it.
#pragma once

#include <allegro.h>

namespace game {

constexpr int BOARD_COLS = 18;      // four grey margin columns either side of the well
constexpr int BOARD_ROWS = 24;      // 20 well rows, the floor, three hidden rows
constexpr int BOARD_CELLS = BOARD_COLS * BOARD_ROWS;
constexpr int WELL_LEFT = 4;        // first well column
constexpr int WELL_COLS = 10;
constexpr int WELL_ROWS = 20;
constexpr int DRAWN_CELLS = 21 * BOARD_COLS;   // well rows and the floor
constexpr int CELL_PX = 16;
constexpr int WINDOW_W = 288;
constexpr int WINDOW_H = 352;
constexpr int GREY = 8;
constexpr int PIECE_COUNT = 7;
constexpr int SPAWN_PX = 7;
constexpr int SPAWN_FALL_DELAY = 10;
constexpr int FRAME_MS = 50;
constexpr int SOUND_LEN = 8192;
constexpr int SOUND_RATE = 22050;

// Piece numbers, in the order of the tables.
constexpr int PIECE_O = 0, PIECE_I = 1, PIECE_Z = 2, PIECE_S = 3,
              PIECE_T = 4, PIECE_L = 5, PIECE_J = 6;

// ---- state.cpp: the shared state, and reset_state() ----
extern signed char board[BOARD_CELLS];   // row after row; 0 empty, 1-7 locked, 8 grey
extern int piece, rotation, shape;       // the falling piece; shape is its mask
extern int next_piece, next_shape;       // the preview, always rotation 0
extern int px, py;                       // board cell of the piece box's top-left
extern int fall_delay;                   // frames until the next fall, this one included
extern int score, lines, hiscore, line_bonus;
extern int running;
extern int frame_count;
extern int repeat_start, move_idle, rotate_held;
extern int saved_px, saved_py, saved_rotation, saved_score;
extern float noise, volume;              // state of the row-clear synthesis
extern BITMAP *buffer;
extern SAMPLE *clear_sound;
void reset_state();

// ---- board.cpp: board, piece tables and the four operations on them ----
extern const int shape_table[10];
extern const int shape_base[PIECE_COUNT];
extern const int rotation_count[PIECE_COUNT];
void init_board();
void set_shape(int p);
void new_piece();
int test_piece(int stamp);
void fill_row(int row, int value);

// ---- rules.cpp: gravity, the frame's test and undo, lock, row removal, score ----
int add_capped(int a, int b);
bool count_down_fall();
void resolve_move();
void lock_piece();
void remove_rows();

// ---- input.cpp: Escape, movement keys with auto-repeat, the turn latch ----
void read_escape();
void move_step();
void turn_step();

// ---- draw.cpp: the picture ----
void clear_buffer();
void draw_square(int col, int row, int colour, int size);
void draw_block(int col, int row, int colour);
void draw_piece(int col, int row, int mask, int p);
void draw_screen();

// ---- sound.cpp: the row-clear sample ----
int sound_byte(unsigned i, unsigned len, int r);
void make_clear_sound();
void play_clear_sound();

// ---- best.cpp: best score, grey fill and "Game Over" ----
void read_best();
void update_best();
void game_over();

// ---- frame.cpp: start-up and the order of one frame ----
int start_up();
void begin_game();
void save_frame_start();
void run_frame();

}  // namespace game
