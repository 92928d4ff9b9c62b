// Test support: the headless library, a memory screen, and board fixtures drawn as text.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game.h"

namespace test {

// Resets the game state and walls in an empty well, as the start-up leaves it but
// without choosing pieces. Every fixture of the game's tests derives from this.
class GameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Writes well rows from the bottom up: the last string is well row 19, the one
// before it row 18, and so on. Each string has ten characters, one per well column:
// ' ' or '.' is empty, '#' grey, '1' to '8' that cell value.
void set_well(std::initializer_list<const char *> rows);

// The well as text in the same form, rows 0 to 19, for comparing whole boards.
std::string well_text();

// Puts piece p at (col, row) in the given rotation, with its shape looked up.
void place_piece(int p, int col, int row, int rot = 0);

// Presses exactly the keys given (KEY_ codes), releasing every other.
void hold_keys(std::initializer_list<int> codes);

// The same from letters, for tables of frames: 'R' Right, 'L' Left, 'D' Down, 'U' Up,
// 'E' Escape; "" releases every key.
void hold_key_letters(const char *letters);

// What the start-up leaves for the first frame: rand() seeded, new_piece() twice, the
// well walled in. Then piece p is put at the spawn place in rotation 0, so that a case
// does not hang on the piece a seed happens to give; the preview stays the drawn one.
void start_game(int p);

// Runs n frames with the keys given as to hold_key_letters() held through all of them.
void run_frames(int n, const char *keys);

// What the game asked of the library, recorded by link-time wrappers around the
// library's calls (the test binary is linked with --wrap): every copy of the picture
// to the screen, every pause, every sample started, and the key-buffer calls, in the
// order they happened. GameTest::SetUp empties it.
struct Call {
    enum Kind { PICTURE, REST, SOUND, CLEAR_KEYBUF, READKEY } kind;
    int ms;                              // REST: the pause asked for
    const SAMPLE *sample;                // SOUND: the arguments of play_sample
    int vol, pan, freq, loop;
};
extern std::vector<Call> calls;
int count_calls(Call::Kind kind);

// The recorded calls as one line, such as "sound picture rest50 rest50", so that a test
// can state a whole sequence at once.
std::string call_text();

// Called as each call is recorded: a sample or a key-buffer call before the library
// acts on it, a picture after its copy. Lets a test look at the state at that moment;
// null for none.
extern std::function<void(Call::Kind)> on_call;

// Called at every copy of the picture to the screen, after the copy, so that a test
// can look at the state and the pixels of each picture; null for none.
extern std::function<void()> on_picture;

// Colour of the pixel at (x, y) of the off-screen picture, or of the screen.
int buffer_pixel(int x, int y);
int screen_pixel(int x, int y);

}  // namespace test
