// Starts the library once with its system-independent driver, gives it a memory
// screen, and provides the board and key helpers the tests share.
#include "support.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

namespace test {

namespace {

// Sets the library up once per run, resets the game before each test, and records what the game
// asks of the library. The helpers read and write the game's globals and the library's key array
// directly, so their effects last until something overwrites them. The wrappers at the end feed
// record(), which appends to calls and then runs on_call; screen copies go on to on_picture.
class AllegroEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, atexit), 0) << allegro_error;
        install_sound(DIGI_NONE, MIDI_NONE, nullptr);
        // No graphics mode is set, so screen would stay null; a memory bitmap gives the game a
        // target whose pixels can be read back.
        screen = create_bitmap(game::WINDOW_W, game::WINDOW_H);
        ASSERT_NE(screen, nullptr);
        game::buffer = create_bitmap(game::WINDOW_W, game::WINDOW_H);
        ASSERT_NE(game::buffer, nullptr);
        // Eight bits and mono make one byte per position, so the data is SOUND_LEN bytes long.
        game::clear_sound = create_sample(8, 0, game::SOUND_RATE, game::SOUND_LEN);
        ASSERT_NE(game::clear_sound, nullptr);
    }
};

// The initializer registers the environment before main() runs; googletest then owns the object
// and deletes it.
const ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new AllegroEnvironment);

}  // namespace

void GameTest::SetUp()
{
    game::reset_state();
    game::init_board();
    clear_bitmap(game::buffer);
    clear_bitmap(screen);
    hold_keys({});
    clear_keybuf();
    // Must follow clear_keybuf(), which is itself wrapped and would leave a CLEAR_KEYBUF entry at
    // the head of every test's record.
    calls.clear();
    on_picture = nullptr;
    on_call = nullptr;
}

// Callbacks may capture locals of the test body by reference, so they must not outlive it.
void GameTest::TearDown()
{
    hold_keys({});
    on_picture = nullptr;
    on_call = nullptr;
}

void set_well(std::initializer_list<const char *> rows)
{
    // With 20 well rows, two strings start at row 18. Rows above the first string keep their
    // contents, and more strings than rows would make the index negative.
    int row = game::WELL_ROWS - (int)rows.size();
    for (const char *text : rows) {
        ASSERT_EQ(strlen(text), (size_t)game::WELL_COLS) << "row " << row << ": " << text;
        for (int c = 0; c < game::WELL_COLS; c++) {
            char ch = text[c];
            int value = ch == '#' ? game::GREY : (ch >= '1' && ch <= '8') ? ch - '0' : 0;
            game::board[row * game::BOARD_COLS + game::WELL_LEFT + c] = (signed char)value;
        }
        row++;
    }
}

std::string well_text()
{
    std::string text;
    for (int row = 0; row < game::WELL_ROWS; row++) {
        for (int c = 0; c < game::WELL_COLS; c++) {
            int value = game::board[row * game::BOARD_COLS + game::WELL_LEFT + c];
            // Empty cells come back as '.' even if set_well() was given ' ', so expected text must
            // use '.', with a newline after the last row too.
            text += value == 0 ? '.' : value == game::GREY ? '#' : (char)('0' + value);
        }
        text += '\n';
    }
    return text;
}

void place_piece(int p, int col, int row, int rot)
{
    game::piece = p;
    game::px = col;
    game::py = row;
    game::rotation = rot;
    game::set_shape(p);
}

void hold_keys(std::initializer_list<int> codes)
{
    for (int k = 0; k < KEY_MAX; k++)
        key[k] = 0;
    for (int code : codes)
        key[code] = 1;
}

void hold_key_letters(const char *letters)
{
    hold_keys({});
    for (const char *c = letters; *c; c++) {
        switch (*c) {
        case 'R': key[KEY_RIGHT] = 1; break;
        case 'L': key[KEY_LEFT] = 1; break;
        case 'D': key[KEY_DOWN] = 1; break;
        case 'U': key[KEY_UP] = 1; break;
        case 'E': key[KEY_ESC] = 1; break;
        default: ADD_FAILURE() << "no key is named '" << *c << "'";
        }
    }
}

void start_game(int p)
{
    srand(1);
    game::begin_game();
    place_piece(p, game::SPAWN_PX, 0);
}

// The keys stay down after the last frame, until another helper or TearDown() releases them.
void run_frames(int n, const char *keys)
{
    hold_key_letters(keys);
    for (int i = 0; i < n; i++)
        game::run_frame();
}

std::vector<Call> calls;
std::function<void()> on_picture;
std::function<void(Call::Kind)> on_call;

int count_calls(Call::Kind kind)
{
    int n = 0;
    for (const Call &c : calls)
        n += c.kind == kind;
    return n;
}

// Every wrapper records through here, so that on_call sees each call.
static void record(const Call &call)
{
    // Stored before the callback runs, so on_call finds its own call at calls.back().
    calls.push_back(call);
    if (on_call)
        on_call(call.kind);
}

std::string call_text()
{
    // Indexed by Call::Kind, so the order must match the enumerators.
    static const char *const names[] = {"picture", "rest", "sound", "clear_keybuf",
                                         "readkey"};
    std::string text;
    for (const Call &c : calls) {
        if (!text.empty())
            text += ' ';
        text += names[c.kind];
        if (c.kind == Call::REST)
            text += std::to_string(c.ms);
    }
    return text;
}

int buffer_pixel(int x, int y)
{
    return getpixel(game::buffer, x, y);
}

int screen_pixel(int x, int y)
{
    return getpixel(screen, x, y);
}

}  // namespace test

// The wrappers. Each records the call, then hands it to the library as it is, so the
// game sees the library's own behaviour.
extern "C" {
// The linker matches --wrap by plain symbol name, which C++ name mangling would break.
void __real_blit(BITMAP *, BITMAP *, int, int, int, int, int, int);
void __real_rest(unsigned int);
int __real_play_sample(const SAMPLE *, int, int, int, int);
void __real_clear_keybuf(void);
int __real_readkey(void);

void __wrap_blit(BITMAP *src, BITMAP *dst, int sx, int sy, int dx, int dy, int w, int h)
{
    __real_blit(src, dst, sx, sy, dx, dy, w, h);
    // Copies between other bitmaps go through unrecorded; only those to the screen count as
    // pictures.
    if (dst != screen)
        return;
    test::record({test::Call::PICTURE, 0, nullptr, 0, 0, 0, 0});
    if (test::on_picture)
        test::on_picture();
}

void __wrap_rest(unsigned int ms)
{
    test::record({test::Call::REST, (int)ms, nullptr, 0, 0, 0, 0});
    __real_rest(ms);
}

int __wrap_play_sample(const SAMPLE *spl, int vol, int pan, int freq, int loop)
{
    test::record({test::Call::SOUND, 0, spl, vol, pan, freq, loop});
    return __real_play_sample(spl, vol, pan, freq, loop);
}

void __wrap_clear_keybuf(void)
{
    test::record({test::Call::CLEAR_KEYBUF, 0, nullptr, 0, 0, 0, 0});
    __real_clear_keybuf();
}

int __wrap_readkey(void)
{
    test::record({test::Call::READKEY, 0, nullptr, 0, 0, 0, 0});
    return __real_readkey();
}
}
