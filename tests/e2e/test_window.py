"""The window of the real game: its first picture, a close request from the window
system, and a start without a display."""
import os
import subprocess
import tempfile
import time
import unittest

import harness
from harness import BLACK, CELL, GREY, WHITE, Game

# Where each piece's blocks come in: its box at board column 7, row 0, rotation 0.
SPAWN_DRAWINGS = {
    "O": ["##", "##"],
    "I": ["####"],
    "Z": ["##.", ".##"],
    "S": [".##", "##."],
    "T": [".#.", "###"],
    "L": ["..#", "###"],
    "J": ["#..", "###"],
}

# With all three numbers 0 the status line is "Lines: 0 Score: 0 / 0": 21 characters.
STATUS_BOX = (4, 4, 4 + 21 * 8 - 1, 11)
ZERO_GLYPHS = (7, 16, 20)   # the three 0s of that text


def drawn_cells(drawing, col, row):
    return {(col + x, row + y) for y, line in enumerate(drawing)
            for x, ch in enumerate(line) if ch == "#"}


class FirstPicture(unittest.TestCase):
    def test_walled_well_with_piece_preview_and_status(self):
        with Game() as game:
            self.assertEqual(game.geometry(), (288, 352))
            picture = game.first
        self.assertEqual((picture.width, picture.height), (288, 352))

        falling = picture.falling()
        colours = {picture.cell(c, r + 1) for c, r in falling}
        self.assertEqual(len(colours), 1, "the falling piece shows in one colour")
        colour = colours.pop()
        name = harness.PIECE_NAMES[colour - 9]
        # Screen row 1 is board row 0: the box's top-left pixel is (112, 16).
        self.assertEqual({(c, r + 1) for c, r in falling},
                         drawn_cells(SPAWN_DRAWINGS[name], 7, 1),
                         "piece %s in colour %d away from its spawn place" % (name, colour))

        preview = {(c, r) for r in (1, 2) for c in range(4) if picture.cell(c, r) != GREY}
        preview_colours = {picture.cell(c, r) for c, r in preview}
        self.assertEqual(len(preview_colours), 1, "the preview shows in one colour")
        preview_colour = preview_colours.pop()
        self.assertIn(preview_colour, range(9, 16), "the preview is in a bright colour")
        preview_name = harness.PIECE_NAMES[preview_colour - 9]
        self.assertEqual(preview, drawn_cells(SPAWN_DRAWINGS[preview_name], 0, 1),
                         "the preview of %s is not its first rotation at (0, 16)"
                         % preview_name)

        def expected(col, row):
            if (col, row) in preview:
                return preview_colour
            if (col, row - 1) in falling:
                return colour
            if 4 <= col <= 13 and row <= 20:
                return BLACK
            return GREY   # margins and the floor
        self.assertEqual(harness.cell_faults(picture, expected), [])

        x0, y0, x1, y1 = STATUS_BOX
        self.assertEqual(picture.region(x0, y0, x1, y1), {BLACK, WHITE})
        outside = {picture.colour(x, y) for y in range(CELL) for x in range(288)
                   if not (x0 <= x <= x1 and y0 <= y <= y1)}
        self.assertEqual(outside, {BLACK}, "the status row is black beside the text")
        zeros = {harness.glyph_at(picture, k) for k in ZERO_GLYPHS}
        self.assertEqual(len(zeros), 1, "the three numbers are drawn alike")
        self.assertIn("1", zeros.pop())


class CloseRequest(unittest.TestCase):
    def test_game_goes_on_after_the_window_is_asked_to_close(self):
        # xdotool's windowclose destroys the window outright; a window manager's close
        # button sends WM_DELETE_WINDOW instead, and that is what is sent here.
        with Game() as game:
            before = harness.find_piece(game.picture())
            self.assertIsNotNone(before)
            game.send_close_request()
            later = game.wait_picture(
                "the piece to fall after the close request",
                lambda p: (harness.find_piece(p) or before)[3] >= before[3] + 2, 5)
            self.assertEqual(harness.find_piece(later)[:3], before[:3])
            self.assertTrue(game.running())
            self.assertEqual(game.find_window(), game.window)
            caption, status = harness.end_game_with_escape(game)
            self.assertEqual(harness.game_over_faults(caption), [])
            self.assertEqual(status, 0)


class NoDisplay(unittest.TestCase):
    def test_one_line_on_stderr_and_status_1(self):
        cases = [("DISPLAY unset", None), ("DISPLAY naming no server", ":987")]
        for what, display in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as d:
                exe = os.path.join(d, "blocks")
                subprocess.run(["cp", harness.BLOCKS, exe], check=True)
                env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
                env["HOME"] = d
                if display:
                    env["DISPLAY"] = display
                started = time.monotonic()
                run = subprocess.run([exe], cwd=d, env=env, capture_output=True, text=True,
                                     timeout=harness.scaled(20))
                self.assertEqual(run.returncode, 1)
                lines = run.stderr.splitlines()
                self.assertEqual(len(lines), 1, run.stderr)
                self.assertTrue(lines[0].startswith("blocks:"), lines[0])
                self.assertEqual(run.stdout, "")
                self.assertLess(time.monotonic() - started, harness.scaled(10))


if __name__ == "__main__":
    harness.main()
