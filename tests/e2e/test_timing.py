"""The pace of the real game: with no key held the first piece falls one row every 10
frames, and a frame is the 50 ms pause plus the little work of drawing."""
import time
import unittest

import harness
from harness import Game

FRAMES_PER_FALL = 10
FALLS = 9   # about 4.5 s of watching


class FramePeriod(unittest.TestCase):
    def test_piece_falls_a_row_every_ten_frames_of_50_to_60_ms(self):
        changes = []   # (time the new row was first seen, time of the last old picture, row)
        with Game() as game:
            last = game.first
            row = harness.find_piece(last)[3]
            self.assertEqual(row, 0)
            deadline = time.monotonic() + harness.scaled(FALLS * 1.2 + 3)
            while len(changes) < FALLS and time.monotonic() < deadline:
                picture = game.picture()
                found = harness.find_piece(picture)
                self.assertIsNotNone(found, "the falling piece is not in the picture")
                if found[3] != row:
                    self.assertEqual(found[3], row + 1, "the piece skipped a row")
                    changes.append((picture.taken, last.taken, found[3]))
                    row = found[3]
                last = picture
        self.assertEqual(len(changes), FALLS, "the piece stopped falling")

        # Each fall happened between the last picture of the old row and the first of
        # the new one, so the true time from the first fall to the last lies between
        # these bounds; the middle is the estimate.
        frames = FRAMES_PER_FALL * (FALLS - 1)
        shortest = 1000 * (changes[-1][1] - changes[0][0]) / frames
        longest = 1000 * (changes[-1][0] - changes[0][1]) / frames
        print("frame period: %.2f ms (between %.2f and %.2f ms, from %d falls)"
              % ((shortest + longest) / 2, shortest, longest, FALLS))
        self.assertLess(longest - shortest, 2.0, "pictures too far apart to tell")
        self.assertGreaterEqual(longest, 50.0, "frames shorter than their 50 ms pause")
        self.assertLessEqual(shortest, 60.0, "frames take far longer than their pause")
        for earlier, later in zip(changes, changes[1:]):
            # Ten frames from one fall to the next, at least 500 ms each time.
            self.assertGreaterEqual(1000 * (later[0] - earlier[1]) / FRAMES_PER_FALL, 50.0)

if __name__ == "__main__":
    harness.main()
