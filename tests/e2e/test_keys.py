"""Real key presses reaching the game: Left and Right move the piece up to the walls,
Down drops it for points, Up turns it once per press."""
import time

import harness
from harness import CELL, Game, find_piece


def columns(state):
    cells = harness.placed(*state)
    return min(c for c, _ in cells), max(c for c, _ in cells)


def status_row(picture):
    return picture.rows_bytes(0, CELL - 1)


class Keys(harness.StatusTest):
    def piece_now(self, game):
        state = find_piece(game.picture())
        self.assertIsNotNone(state, "no falling piece in the picture")
        return state

    def press_until_moved(self, game, key, test):
        """Holds key until a picture shows test(state) true, then lets go at once."""
        game.key_down(key)
        try:
            return find_piece(game.wait_picture(
                "a move by " + key, lambda p: find_piece(p) and test(find_piece(p)), 3))
        finally:
            game.key_up(key)

    def test_left_and_right_move_one_column_then_repeat_up_to_the_wall(self):
        cases = [("Left", -1, lambda s: columns(s)[0], 4),
                 ("Right", +1, lambda s: columns(s)[1], 13)]
        for key, step, side, wall in cases:
            with self.subTest(key), Game() as game:
                start = find_piece(game.first)
                column, single = start[2], False
                for _ in range(4):
                    # A press let go within the two frames of the auto-repeat's pause
                    # moves once; one that only a fall frame saw moves nothing and is
                    # tried again.
                    game.tap(key, 0.06)
                    time.sleep(0.25)
                    now = self.piece_now(game)[2]
                    self.assertIn((now - column) * step, (0, 1),
                                  "a short press moved more than one column")
                    single, column = now == column + step, now
                    if single:
                        break
                self.assertTrue(single, "no short press moved the piece one column")

                game.hold(key, 1.5)
                held = self.piece_now(game)
                self.assertEqual(held[:2], start[:2], "moving turned the piece")
                self.assertEqual(side(held), wall, "the piece is not against the wall")
                time.sleep(0.2)
                picture = game.picture()
                self.assertEqual(find_piece(picture)[2], held[2])
                self.assertEqual(self.reader.numbers(picture), (0, 0, 0),
                                 "sideways moves earn nothing")

    def test_down_drops_the_piece_a_row_a_frame_for_a_point_a_row(self):
        with Game() as game:
            start = find_piece(game.first)
            game.hold("Down", 0.6)
            time.sleep(0.1)
            picture = game.picture()
            after = find_piece(picture)
            self.assertIsNotNone(after, "the piece locked or vanished")
            self.assertEqual(after[:3], start[:3], "Down moved the piece sideways or turned it")
            dropped = after[3] - start[3]
            # Gravity alone manages two rows in 0.7 s; Down one row a frame after its
            # short pause.
            self.assertGreaterEqual(dropped, 5)
            lines, score, best = self.reader.numbers(picture)
            self.assertEqual(lines, 0)
            self.assertGreaterEqual(score, dropped - 2, "too few points for the rows dropped")
            self.assertLessEqual(score, dropped)
            self.assertEqual(best, score)

    def test_up_turns_once_per_press(self):
        with Game() as game:
            piece, rotation, px, _ = find_piece(game.first)
            turns = len(harness.MASKS[piece])
            if turns > 1:
                state = self.press_until_moved(game, "Up", lambda s: s[1] != rotation)
            else:   # O: a turn changes nothing that shows
                game.tap("Up", 0.15)
                state = self.piece_now(game)
            self.assertEqual(state[:3], (piece, 1 % turns, px), "not turned in its box")
            time.sleep(0.2)   # a frame sees Up let go

            # Held for over a second, Up turns once; the X server's own key repeat
            # must not turn it again.
            rotations = [state[1]]
            game.key_down("Up")
            try:
                ends = time.monotonic() + 1.2
                while time.monotonic() < ends:
                    now = self.piece_now(game)
                    self.assertEqual(now[2], px)
                    if now[1] != rotations[-1]:
                        rotations.append(now[1])
            finally:
                game.key_up("Up")
            if turns > 1:
                self.assertEqual(rotations, [1, 2 % turns], "a held Up turned the piece "
                                 "through rotations %s" % rotations)

            time.sleep(0.2)
            game.tap("Up", 0.15)
            time.sleep(0.15)
            picture = game.picture()
            self.assertEqual(find_piece(picture)[1:3], (3 % turns, px),
                             "a third press did not turn the piece again")
            self.assertEqual(status_row(picture), status_row(game.first),
                             "turning changed the status line")

if __name__ == "__main__":
    harness.main()
