// The best score kept in the library's configuration, and the end of the game: the
// grey fill, "Game Over" and the wait for one key.
#include "game.h"

namespace game {

// A stored value is taken as it is, even one no game could reach.
void read_best()
{
    hiscore = get_config_int("s", "h", 0);
}

// Runs after the frame's rules, so a Down point taken back never counts.
void update_best()
{
    if (score > hiscore)
        hiscore = score;
}

// The caption goes straight onto the screen, so the off-screen picture never holds it.
// Presses made during the game and the fill are thrown away: only a new one ends it.
void game_over()
{
    for (int row = WELL_ROWS - 1; row >= 0; row--) {
        fill_row(row, GREY);
        draw_screen();
    }
    textout_ex(screen, font, "Game Over", 108, 172, 15, 0);
    clear_keybuf();
    readkey();
    set_config_int("s", "h", hiscore);
}

}  // namespace game
