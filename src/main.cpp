// The program: start up, play frames until the game ends, then the game-over sequence.
#include "game.h"

int main(int, char **)
{
    if (game::start_up() != 0)
        return 1;
    while (game::running)
        game::run_frame();
    game::game_over();
    return 0;
}
END_OF_MAIN()
