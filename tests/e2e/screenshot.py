"""Makes the picture of a game in progress for the README: the simple player locks
pieces until a good part of the bottom is covered, then the window is grabbed while
the next one falls.

    python3 tests/e2e/screenshot.py build/blocks docs/screenshot.png
"""
import os
import sys
import time
import unittest

import harness
from player import Player

CELLS = 16   # locked cells to show, at least


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: %s BLOCKS_BINARY OUT.png" % sys.argv[0])
    harness.BLOCKS = os.path.abspath(sys.argv[1])
    checks = unittest.TestCase()   # the player checks each lock as it goes
    reader = harness.StatusReader.learn()
    with harness.Game() as game:
        player = Player(game, checks)
        for _ in range(30):
            _, after, _ = player.place(reader)
            if sum(1 for line in after.locked() for v in line if v) >= CELLS:
                break
        game.wait_picture("the next piece a few rows down",
                          lambda p: (harness.find_piece(p) or (0, 0, 0, 0))[3] >= 4, 10)
        time.sleep(0.05)
        picture = game.picture()
    if (picture.width, picture.height) != (harness.WINDOW_W, harness.WINDOW_H):
        sys.exit("the window is %dx%d" % (picture.width, picture.height))
    picture.save_png(sys.argv[2])


if __name__ == "__main__":
    main()
