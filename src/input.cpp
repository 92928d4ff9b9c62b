// The keys of a frame: Escape, the movement keys with their frame-counted
// auto-repeat, and Up with its once-per-press latch.
#include "game.h"

namespace game {

// The frame's only look at Escape; the frame still runs to its end.
void read_escape()
{
    running = key[KEY_ESC] ? 0 : 1;
}

// One move at most, Right before Left before Down, each from the frame-start place.
// After the first press of a run of held keys the next two frames read nothing.
void move_step()
{
    // The difference wraps like the 32-bit counters it compares, without signed overflow.
    int since = (int)((unsigned)frame_count - (unsigned)repeat_start);
    if (since <= 2)
        return;
    move_idle = 0;
    if (key[KEY_RIGHT]) {
        px = saved_px + 1;
    } else if (key[KEY_LEFT]) {
        px = saved_px - 1;
    } else if (key[KEY_DOWN]) {
        py = saved_py + 1;
        score = add_capped(saved_score, 1);
    } else {
        move_idle = 1;
    }
    if (move_idle)
        repeat_start = 0;
    else if (repeat_start == 0)
        repeat_start = frame_count;
}

// The latch is set whether or not the turn stands, so holding Up never retries it.
void turn_step()
{
    if (!key[KEY_UP]) {
        rotate_held = 0;
    } else if (!rotate_held) {
        rotation = (saved_rotation + 1) % rotation_count[piece];
        rotate_held = 1;
    }
}

}  // namespace game
