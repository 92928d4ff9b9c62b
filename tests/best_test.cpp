// The best score: its read from the configuration, its raise after each frame's rules,
// and the end of the game with the grey fill, the caption, the wait and the store.
#include "support.h"

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace game;
using namespace test;

// Whether the text's character cells at (x, y) of bmp are exactly what the font draws
// in the colour on the opaque black background.
::testing::AssertionResult shows_text(BITMAP *bmp, int x, int y, const char *text,
                                      int colour)
{
    const int w = 8 * (int)strlen(text);
    BITMAP *want = create_bitmap(w, 8);
    textout_ex(want, font, text, 0, 0, colour, 0);
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    for (int dy = 0; dy < 8 && result; dy++) {
        for (int dx = 0; dx < w && result; dx++) {
            int got = getpixel(bmp, x + dx, y + dy), expected = getpixel(want, dx, dy);
            if (got != expected)
                result = ::testing::AssertionFailure()
                         << "\"" << text << "\" differs at (" << x + dx << ", " << y + dy
                         << "): colour " << got << ", not " << expected;
        }
    }
    destroy_bitmap(want);
    return result;
}

// The status line as the picture in the buffer shows it now.
::testing::AssertionResult shows_status(int lines_shown, int score_shown, int best_shown)
{
    char text[80];
    snprintf(text, sizeof text, "Lines: %d Score: %d / %d", lines_shown, score_shown,
             best_shown);
    return shows_text(buffer, 4, 4, text, 15);
}

// Each test gets a configuration file of its own, in the test's temporary folder.
class BestTest : public GameTest {
protected:
    std::string path;

    void SetUp() override
    {
        GameTest::SetUp();
        path = ::testing::TempDir() + "best_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".cfg";
        remove(path.c_str());
    }

    void TearDown() override
    {
        flush_config_file();
        remove(path.c_str());
        GameTest::TearDown();
    }

    // Writes the file (none for null) and hands it to the library.
    void use_config(const char *content)
    {
        remove(path.c_str());
        if (content)
            std::ofstream(path) << content;
        set_config_file(path.c_str());
    }

    std::string file_text()
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(BestTest, ReadTakesTheStoredValueAsItIsOrZero)
{
    const struct { const char *what, *content; int best; } cases[] = {
        {"no file", nullptr, 0},
        {"no section s", "[t]\nh = 55\n", 0},
        {"h outside section s", "h = 55\n[s]\nx = 1\n", 0},
        {"no key h", "[s]\nx = 55\n", 0},
        {"an empty value", "[s]\nh =\n", 0},
        {"a stored score", "[s]\nh = 120\n", 120},
        {"a negative value", "[s]\nh = -5\n", -5},
        {"the largest int", "[s]\nh = 2147483647\n", 2147483647},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        use_config(c.content);
        hiscore = 999;
        read_best();
        EXPECT_EQ(hiscore, c.best);
    }
}

TEST_F(BestTest, UpdateRaisesTheBestScoreOnlyToAGreaterScore)
{
    const struct { const char *what; int score, best, after; } cases[] = {
        {"equal", 120, 120, 120},
        {"greater", 130, 120, 130},
        {"smaller", 80, 120, 120},
        {"a negative best is below the first score", 0, -5, 0},
        {"at the top of int", 2147483647, 2147483646, 2147483647},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        score = c.score;
        hiscore = c.best;
        update_best();
        EXPECT_EQ(hiscore, c.after);
        EXPECT_EQ(score, c.score);
    }
}

TEST_F(BestTest, FirstPictureAlreadyShowsANegativeBestRaisedToZero)
{
    hiscore = -5;
    run_frame();
    EXPECT_TRUE(shows_status(0, 0, 0));
}

// The frame's Down point counts only if the move stands: the best score sees the
// score after the undo.
TEST_F(BestTest, BestScoreSeesOnlyTheFramesFinalScore)
{
    const struct { const char *what; int row, after; } cases[] = {
        {"Down onto the floor is undone", 18, 500},
        {"Down into free cells stands", 10, 501},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        place_piece(PIECE_O, 7, c.row);
        fall_delay = 5;
        frame_count = 10;   // past the first frames, which read no movement key
        score = 500;
        hiscore = 500;
        hold_keys({KEY_DOWN});
        run_frame();
        EXPECT_EQ(repeat_start, 11) << "the frame read Down";
        EXPECT_EQ(score, c.after);
        EXPECT_EQ(hiscore, c.after);
        EXPECT_TRUE(shows_status(0, c.after, c.after));
    }
}

// The removal's pictures come before the frame's update, so for a moment they show a
// score above the best; the frame's own picture shows the two equal again.
TEST_F(BestTest, RemovalPicturesShowTheOldBestAndTheFramesPictureTheNew)
{
    set_well({"11111111.."});
    place_piece(PIECE_O, 12, 18);
    fall_delay = 1;
    score = 500;
    hiscore = 500;
    std::vector<::testing::AssertionResult> shown;
    on_picture = [&] {
        int best_shown = shown.empty() ? 500 : 510;
        shown.push_back(shows_status(1, 510, best_shown));
    };
    run_frame();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0]) << "the removal's picture";
    EXPECT_TRUE(shown[1]) << "the frame's own picture";
    EXPECT_EQ(hiscore, 510);
}

class GameOverTest : public BestTest {
protected:
    static constexpr int CAPTION_X = 108, CAPTION_Y = 172, CAPTION_W = 72, CAPTION_H = 8;

    void SetUp() override
    {
        BestTest::SetUp();
        set_well({"..7.......", "..........", "1234567.12", "..3....5.."});
        lines = 3;
        score = 150;
        hiscore = 150;
        // A piece and a preview that would show at the spawn place and the top left.
        place_piece(PIECE_I, SPAWN_PX, 0);
        next_piece = PIECE_I;
        next_shape = shape;
        running = 0;
    }
};

TEST_F(GameOverTest, WellTurnsGreyFromTheBottomUpOneRowAPicture)
{
    use_config(nullptr);
    const std::string before = well_text();
    std::vector<std::string> wells;
    std::vector<int> spawn, preview, new_grey;
    on_picture = [&] {
        int k = (int)wells.size();
        wells.push_back(well_text());
        spawn.push_back(screen_pixel(SPAWN_PX * CELL_PX, CELL_PX));
        preview.push_back(screen_pixel(1, CELL_PX + 1));
        new_grey.push_back(screen_pixel(WELL_LEFT * CELL_PX + 1, (20 - k) * CELL_PX + 1));
        EXPECT_TRUE(shows_status(3, 150, 150)) << "picture " << k + 1;
    };
    game_over();
    ASSERT_EQ(wells.size(), 20u);
    for (int k = 0; k < 20; k++) {
        SCOPED_TRACE("picture " + std::to_string(k + 1));
        std::string expected = before;
        for (int row = 19 - k; row < WELL_ROWS; row++)
            expected.replace(row * (WELL_COLS + 1), WELL_COLS, "##########");
        EXPECT_EQ(wells[k], expected);
        EXPECT_EQ(new_grey[k], GREY);
        // Neither the falling I nor the preview: the board's own cell, and the margin.
        EXPECT_EQ(spawn[k], k == 19 ? GREY : 0);
        EXPECT_EQ(preview[k], GREY);
    }
    EXPECT_EQ(call_text(),
              "picture rest50 picture rest50 picture rest50 picture rest50 picture rest50 "
              "picture rest50 picture rest50 picture rest50 picture rest50 picture rest50 "
              "picture rest50 picture rest50 picture rest50 picture rest50 picture rest50 "
              "picture rest50 picture rest50 picture rest50 picture rest50 picture rest50 "
              "clear_keybuf readkey");
}

// Drawn straight onto the screen after the last grey picture, before the key buffer
// is emptied, and never into the off-screen picture.
TEST_F(GameOverTest, CaptionIsOnTheScreenOnlyBeforeTheWait)
{
    use_config(nullptr);
    bool caption_before_clear = false, caption_before_wait = false;
    on_call = [&](Call::Kind kind) {
        bool on_screen = shows_text(screen, CAPTION_X, CAPTION_Y, "Game Over", 15);
        if (kind == Call::CLEAR_KEYBUF)
            caption_before_clear = on_screen;
        if (kind == Call::READKEY)
            caption_before_wait = on_screen;
    };
    game_over();
    EXPECT_TRUE(caption_before_clear);
    EXPECT_TRUE(caption_before_wait);
    EXPECT_TRUE(shows_text(screen, CAPTION_X, CAPTION_Y, "Game Over", 15));
    // Everything else on the screen is the last grey picture, and the buffer holds no
    // trace of the white letters.
    for (int y = 0; y < WINDOW_H; y++) {
        for (int x = 0; x < WINDOW_W; x++) {
            bool in_caption = x >= CAPTION_X && x < CAPTION_X + CAPTION_W &&
                              y >= CAPTION_Y && y < CAPTION_Y + CAPTION_H;
            SCOPED_TRACE("(" + std::to_string(x) + ", " + std::to_string(y) + ")");
            if (in_caption) {
                ASSERT_NE(buffer_pixel(x, y), 15);
            } else {
                ASSERT_EQ(screen_pixel(x, y), buffer_pixel(x, y));
            }
        }
    }
}

// The store comes after the key, every time, also when the best did not change.
TEST_F(GameOverTest, BestScoreIsStoredAfterTheKey)
{
    const struct { const char *what, *content; int best, stored; } cases[] = {
        {"nothing stored yet, no points", nullptr, 0, 0},
        {"the stored best stood", "[s]\nh = 120\n", 120, 120},
        {"the game beat the stored best", "[s]\nh = 120\n", 130, 130},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        use_config(c.content);
        const int stored_before = get_config_int("s", "h", -1);
        hiscore = c.best;
        int stored_during_wait = -2;
        on_call = [&](Call::Kind kind) {
            if (kind == Call::READKEY)
                stored_during_wait = get_config_int("s", "h", -1);
        };
        game_over();
        EXPECT_EQ(stored_during_wait, stored_before);
        EXPECT_EQ(get_config_int("s", "h", -1), c.stored);
        flush_config_file();
        EXPECT_NE(file_text().find("[s]"), std::string::npos) << file_text();
        set_config_file(path.c_str());   // read back what the file now holds
        EXPECT_EQ(get_config_int("s", "h", -1), c.stored) << file_text();
    }
}

// A game ended by a blocked spawn right after a removal keeps that removal's points.
TEST_F(BestTest, PointsOfTheLastRemovalAreStored)
{
    use_config(nullptr);
    set_well({"11111111.."});
    board[SPAWN_PX] = 5;   // a locked cell in the corner of the spawn place
    place_piece(PIECE_O, 12, 18);
    next_piece = PIECE_O;   // the removal moves the cell into its lower row
    fall_delay = 1;
    score = 500;
    hiscore = 500;
    run_frame();
    ASSERT_EQ(running, 0);
    game_over();
    EXPECT_EQ(get_config_int("s", "h", -1), 510);
}

}  // namespace
