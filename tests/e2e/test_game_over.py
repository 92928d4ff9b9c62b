"""The end of a real game: a spawn with no room or Escape, the grey fill from the
bottom up, "Game Over", and the one new key press that ends the program."""
import time

import harness
from harness import BLACK, GREY, WELL_LEFT, WELL_ROWS, Game


def grey_rows_from(picture):
    """The first board row of a grey block of rows that reaches the bottom of the well,
    or None when some row above it is neither grey nor empty, or the bottom row is not
    grey."""
    well = picture.well()
    first = WELL_ROWS
    while first > 0 and well[first - 1] == [GREY] * 10:
        first -= 1
    if any(v != BLACK for line in well[:first] for v in line):
        return None
    return first


class GameOver(harness.StatusTest):
    def test_down_held_until_a_new_piece_has_no_room(self):
        with Game() as game:
            game.key_down("Down")
            try:
                game.wait_picture("the grey fill",
                                  lambda p: p.cell(WELL_LEFT, WELL_ROWS) == GREY, 60)
            finally:
                game.key_up("Down")
            caption = game.wait_picture("the caption", harness.caption_shown, 5)
            self.assertEqual(harness.game_over_faults(caption), [])
            lines, score, best = self.reader.numbers(caption)
            # Every piece came in at columns 7-10 and went straight down: no full row.
            self.assertEqual(lines, 0)
            self.assertGreater(score, 0, "Down earned no points")
            self.assertEqual(best, score)

            # The presses the held Down made during the game wait in the key buffer;
            # none of them may end the wait.
            time.sleep(0.6)
            self.assertTrue(game.running(), "the program ended without a new key press")
            game.tap("space", 0.15)
            self.assertEqual(game.wait_exit(5), 0)
            self.assertEqual(harness.stored_best(game.read_config()), str(score))

    def test_escape_fills_the_empty_well_from_the_bottom_up(self):
        with Game() as game:
            game.key_down("Escape")
            try:
                first_grey = game.wait_picture(
                    "the grey fill", lambda p: p.cell(WELL_LEFT, WELL_ROWS) == GREY, 5)
            finally:
                game.key_up("Escape")
            seen = [first_grey]
            while not harness.caption_shown(seen[-1]):
                self.assertLess(seen[-1].taken - first_grey.taken, harness.scaled(5),
                                "no caption after the fill")
                seen.append(game.picture())
            caption = seen.pop()

            tops = [grey_rows_from(p) for p in seen]
            self.assertNotIn(None, tops, "a fill picture is not a grey block at the bottom")
            self.assertEqual(tops, sorted(tops, reverse=True), "the fill went back down")
            self.assertGreaterEqual(len(set(tops)), 5, "the fill did not rise row by row")
            self.assertEqual(first_grey.falling(), set(), "a piece is drawn over the fill")
            self.assertEqual({first_grey.cell(c, r) for c in range(4) for r in (1, 2)},
                             {GREY}, "the preview is drawn over the fill")
            # Twenty pictures with their 50 ms pauses come before the caption.
            self.assertGreater(caption.taken - first_grey.taken, 0.9)
            self.assertEqual(harness.game_over_faults(caption), [])
            self.assertEqual(self.reader.numbers(caption), (0, 0, 0))
            self.assertTrue(game.running())
            game.tap("space", 0.15)
            self.assertEqual(game.wait_exit(5), 0)

    def test_a_key_pressed_during_the_fill_does_not_end_the_wait(self):
        with Game() as game:
            def press_during_fill():
                game.tap("space", 0.15)
                self.assertFalse(harness.caption_shown(game.picture()),
                                 "the press came too late to fall inside the fill")
            caption, _ = harness.end_game_with_escape(game, after_fill=press_during_fill,
                                                      press=False)
            time.sleep(0.6)
            self.assertTrue(game.running(), "a press made during the fill ended the wait")
            self.assertEqual(harness.game_over_faults(caption), [])
            game.tap("Left", 0.15)
            self.assertEqual(game.wait_exit(5), 0)


if __name__ == "__main__":
    harness.main()
