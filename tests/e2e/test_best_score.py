"""The best score in allegro.cfg next to the real binary: what the first picture shows
for what the file holds, what the end of the run stores, and files that cannot be
written."""
import os
import time

import harness
from harness import Game


def escape_and_key(test, game):
    """Ends the game at once; returns the numbers of the status line under the caption."""
    caption, status = harness.end_game_with_escape(game)
    test.assertEqual(harness.game_over_faults(caption), [])
    test.assertEqual(status, 0)
    return test.reader.numbers(caption)


def earn_points(game):
    """Holds Down for a moment: a few points, nowhere near a lock."""
    game.hold("Down", 0.5)
    time.sleep(0.1)


class BestScore(harness.StatusTest):
    def test_stored_value_is_shown_and_stored_again(self):
        cases = [
            ("first run, no file", None, 0),
            ("best score 120", "[s]\nh = 120\n", 120),
            ("section without the key", "[s]\nx = 7\n", 0),
            ("key in another section", "[t]\nh = 55\n", 0),
            ("empty value", "[s]\nh =\n", 0),
            ("not a number", "[s]\nh = abc\n", 0),
            # The first frame's update lifts it to the score of 0.
            ("negative", "[s]\nh = -5\n", 0),
        ]
        for what, config, best in cases:
            with self.subTest(what), Game(config=config) as game:
                self.assertEqual(self.reader.numbers(game.first), (0, 0, best))
                self.assertEqual(escape_and_key(self, game), (0, 0, best))
                self.assertEqual(harness.stored_best(game.read_config()), str(best))

    def test_score_survives_a_restart_and_a_lower_score_keeps_it(self):
        with Game() as game:
            earn_points(game)
            _, score, best = escape_and_key(self, game)
            self.assertGreater(score, 0)
            self.assertEqual(best, score)
            stored = game.read_config()
        self.assertEqual(harness.stored_best(stored), str(score))

        with Game(config=stored) as game:
            self.assertEqual(self.reader.numbers(game.first), (0, 0, score))
            self.assertEqual(escape_and_key(self, game), (0, 0, score))
            self.assertEqual(harness.stored_best(game.read_config()), str(score))

    def test_score_above_the_stored_best_replaces_it(self):
        with Game(config="[s]\nh = 3\n") as game:
            earn_points(game)
            lines, score, best = escape_and_key(self, game)
            self.assertGreater(score, 3, "too few points to pass the stored best")
            self.assertEqual(best, score)
            self.assertEqual(harness.stored_best(game.read_config()), str(score))

    def test_file_that_cannot_be_written(self):
        # (what, file text, file mode, directory mode, whether the new best is stored)
        cases = [
            ("writable file, as a check of the others", "[s]\nh = 3\n", 0o666, 0o777, True),
            ("read-only file", "[s]\nh = 3\n", 0o444, 0o777, False),
            ("read-only directory, no file", None, None, 0o555, False),
            ("read-only directory and file", "[s]\nh = 3\n", 0o444, 0o555, False),
        ]
        for what, config, cfg_mode, dir_mode, stored in cases:
            with self.subTest(what), Game(config, cfg_mode, dir_mode) as game:
                earn_points(game)
                _, score, _ = escape_and_key(self, game)
                self.assertGreater(score, 3)
                self.assertFalse([line for line in game.stderr_lines()
                                  if line.startswith("blocks")], "the game complained")
                if config is None:
                    self.assertFalse(os.path.exists(game.cfg_path))
                    continue
                text = game.read_config()
                self.assertEqual(harness.stored_best(text), str(score) if stored else "3")


if __name__ == "__main__":
    harness.main()
