// Start-up and one frame: the order of the steps, nothing else.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "game.h"

namespace game {

// Returns 0, or 1 after one line on stderr when the library, the window or the
// off-screen picture can't be had: going on without them would crash.
int start_up()
{
    if (allegro_init() != 0) {
        // The X system driver is the only one here, and it leaves no reason when there
        // is no display to talk to.
        fprintf(stderr, "blocks: cannot start the Allegro library: %s\n",
                allegro_error[0] ? allegro_error : "no display to open a window on");
        return 1;
    }
    install_timer();   // Debian's build: without it rest() keeps no time, and frames lose their pace
    install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, nullptr);
    srand((unsigned)time(nullptr));
    clear_sound = create_sample(8, 0, SOUND_RATE, SOUND_LEN);
    make_clear_sound();
    read_best();
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, WINDOW_W, WINDOW_H, 0, 0) != 0) {
        fprintf(stderr, "blocks: cannot open the %dx%d window: %s\n", WINDOW_W, WINDOW_H,
                allegro_error);
        return 1;
    }
    install_keyboard();
    buffer = create_bitmap(WINDOW_W, WINDOW_H);
    if (!buffer) {
        fprintf(stderr, "blocks: cannot make the %dx%d off-screen picture: %s\n", WINDOW_W,
                WINDOW_H, allegro_error);
        return 1;
    }
    begin_game();
    return 0;
}

// The last steps of the start-up, the ones that need no machine, so that the tests
// begin a game exactly as the program does.
void begin_game()
{
    new_piece();   // makes the unseen O current and draws the first falling piece
    new_piece();   // that piece falls, and the second draw is the preview
    init_board();
}

// What the undo returns to when the frame's change overlaps.
void save_frame_start()
{
    saved_px = px;
    saved_py = py;
    saved_rotation = rotation;
    saved_score = score;
}

void run_frame()
{
    frame_count = (int)((unsigned)frame_count + 1);   // wraps after years, never overflows
    clear_buffer();
    save_frame_start();
    read_escape();
    if (!count_down_fall()) {
        move_step();
        turn_step();
    }
    resolve_move();
    update_best();
    draw_screen();
}

}  // namespace game
