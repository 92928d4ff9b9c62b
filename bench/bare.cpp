// The floor that the game's figures are held against: the same start-up of the
// library and the same window as the game, and then frames that only clear the
// off-screen bitmap, copy it to the window and pause 50 ms. What the game costs
// beyond this is its own work: the rules, the cells, the pieces and the status line.
#include <allegro.h>

int main(int, char **)
{
    if (allegro_init() != 0)
        return 1;
    install_timer();
    install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, nullptr);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 288, 352, 0, 0) != 0)
        return 1;
    install_keyboard();
    BITMAP *buffer = create_bitmap(288, 352);
    if (!buffer)
        return 1;
    while (!key[KEY_ESC]) {
        clear_bitmap(buffer);
        blit(buffer, screen, 0, 0, 0, 0, 288, 352);
        rest(50);
    }
    return 0;
}
END_OF_MAIN()
