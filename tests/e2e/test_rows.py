"""Rows removed in a real game: a simple player steers piece after piece until a lock
fills a row, and every lock is checked against the well and the status line."""
import time

import harness
from harness import Game
from player import Player

TIME_LIMIT = 150   # seconds; a row usually goes within the first dozen pieces


class RowRemoval(harness.StatusTest):
    def test_steered_pieces_fill_a_row_that_is_removed_and_scored(self):
        with Game() as game:
            player = Player(game, self)
            deadline = time.monotonic() + harness.scaled(TIME_LIMIT)
            pieces = 0
            removed = 0
            while not removed:
                self.assertLess(time.monotonic(), deadline,
                                "no row removed in %d pieces" % pieces)
                before, after, removed = player.place(self.reader)
                pieces += 1
            lines, score, best = self.reader.numbers(after)
            self.assertEqual(lines, removed)
            # The glyphs of the row count changed; everything else of a status line
            # with the same width stayed.
            self.assertNotEqual(harness.glyph_at(after, 7), harness.glyph_at(before, 7))
            print("%d row(s) removed by piece %d, score %d" % (removed, pieces, score))

            caption, status = harness.end_game_with_escape(game)
            self.assertEqual(self.reader.numbers(caption)[:2], (lines, score))
            self.assertEqual(status, 0)
            self.assertEqual(harness.stored_best(game.read_config()), str(score))


if __name__ == "__main__":
    harness.main()
