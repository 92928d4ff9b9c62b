"""A simple player for the real game: it reads the well from the window, picks a place
for the falling piece by a greedy rule, and steers the piece there with key taps,
checking every step in a fresh picture."""
import time

import harness
from harness import WELL_COLS, WELL_LEFT, WELL_ROWS, find_piece

ROW_POINTS = {0: 0, 1: 10, 2: 110, 3: 1110, 4: 11110}


def fits(grid, cells):
    return all(WELL_LEFT <= c < WELL_LEFT + WELL_COLS and 0 <= r < WELL_ROWS
               and grid[r][c - WELL_LEFT] == 0 for c, r in cells)


def landing_row(grid, piece, rotation, px, py):
    """The row where the piece stops when it goes straight down from py."""
    while fits(grid, harness.placed(piece, rotation, px, py + 1)):
        py += 1
    return py


def after_lock(grid, piece, rotation, px, py):
    """The well after the piece locks at px, py: its cells take piece + 1, then every
    full row goes, bottom first, the rows above it moving down one. Returns the new
    well and the number of rows removed."""
    well = [line[:] for line in grid]
    for c, r in harness.placed(piece, rotation, px, py):
        well[r][c - WELL_LEFT] = piece + 1
    kept = [line for line in well if 0 in line]
    removed = WELL_ROWS - len(kept)
    return [[0] * WELL_COLS for _ in range(removed)] + kept, removed


def judge(well, removed):
    """Higher is better: rows removed, a low and even stack, few covered holes."""
    heights, holes = [], 0
    for c in range(WELL_COLS):
        column = [well[r][c] for r in range(WELL_ROWS)]
        top = next((r for r, v in enumerate(column) if v), WELL_ROWS)
        heights.append(WELL_ROWS - top)
        holes += sum(1 for v in column[top:] if v == 0)
    bumps = sum(abs(a - b) for a, b in zip(heights, heights[1:]))
    return 3.0 * removed - 0.51 * sum(heights) - 0.36 * holes - 0.18 * bumps


def choose(grid, piece, rotation, px, py):
    """(rotation, column) of the best place the piece can reach by turning where it
    is, then sliding along its row, then going straight down."""
    best = None
    for turn in range(len(harness.MASKS[piece])):
        target = (rotation + turn) % len(harness.MASKS[piece])
        if not fits(grid, harness.placed(piece, target, px, py)):
            continue
        for step in (-1, 1):
            x = px
            while fits(grid, harness.placed(piece, target, x, py)):
                well, removed = after_lock(grid, piece, target, x,
                                           landing_row(grid, piece, target, x, py))
                value = judge(well, removed)
                if best is None or value > best[0]:
                    best = (value, target, x)
                x += step
    return best[1], best[2]


class Player:
    def __init__(self, game, test):
        self.game, self.test = game, test

    def piece_in(self, picture, grid):
        """The falling piece, as long as the well behind it is still grid."""
        if picture.locked() != grid:
            return None
        return find_piece(picture)

    def read(self, grid):
        return self.piece_in(self.game.picture(), grid)

    def steer(self, grid, state, rotation, px):
        """Taps Up, Left and Right until the piece stands turned and placed, each tap
        short of the auto-repeat's pause and followed by a picture."""
        for _ in range(16):
            if state is None or (state[1], state[2]) == (rotation, px):
                return state
            if state[1] != rotation:
                key = "Up"
            else:
                key = "Left" if px < state[2] else "Right"
            self.game.tap(key, 0.08)
            time.sleep(0.12)   # a frame sees the key up, so the next tap starts afresh
            state = self.read(grid)
        return state

    def drop_to(self, grid, state, floor):
        """Holds Down while the piece is more than a few rows above floor, then lets
        go, so that it is still falling when the next picture is taken."""
        if state is None or floor - state[3] <= 4:
            return
        self.game.key_down("Down")
        try:
            deadline = time.monotonic() + harness.scaled(5)
            while time.monotonic() < deadline:
                state = self.read(grid)
                if state is None or floor - state[3] <= 4:
                    break
        finally:
            self.game.key_up("Down")

    def place(self, reader, timeout=20):
        """Plays one piece and checks the well and the status line across its lock.
        Returns (picture before the lock, picture after it, rows removed)."""
        picture = self.game.wait_picture("a falling piece", find_piece, timeout)
        grid = picture.locked()
        state = find_piece(picture)
        rotation, px = choose(grid, *state)
        state = self.steer(grid, state, rotation, px)
        self.test.assertIsNotNone(state, "the piece locked while being steered")
        self.test.assertEqual((state[1], state[2]), (rotation, px), "steering failed")
        floor = landing_row(grid, *state)
        well, removed = after_lock(grid, piece=state[0], rotation=rotation, px=px, py=floor)
        if not removed:
            # A lock that removes rows is watched from well above, so that its points
            # can be told apart from those of Down.
            self.drop_to(grid, state, floor)
        time.sleep(0.1)   # any Down still on its way has been read by now
        before = self.game.picture()
        still_falling = self.piece_in(before, grid) is not None
        self.test.assertTrue(still_falling or not removed, "the piece locked unwatched")

        self.game.wait_picture("the piece locked and its rows removed",
                               lambda p: p.locked() == well, timeout)
        time.sleep(0.15)   # past the removal's pictures, to the frame's own one
        after = self.game.picture()
        self.test.assertEqual(after.locked(), well)
        if still_falling:
            lines, score, best = reader.numbers(before)
            points = score + ROW_POINTS[removed]
            self.test.assertEqual(reader.numbers(after),
                                  (lines + removed, points, max(best, points)))
        return before, after, removed
