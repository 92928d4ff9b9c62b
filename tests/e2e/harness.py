"""Runs the built game under a private X server and drives it with real key presses.

Each Game gets its own Xvfb and its own temporary directory holding a copy of the
binary, because the library keeps allegro.cfg next to the executable. Pictures are
grabbed from the window with xwd and turned into RGB with ImageMagick's convert.
"""
import os
import re
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

WINDOW_W, WINDOW_H = 288, 352
CELL = 16
WELL_LEFT, WELL_COLS, WELL_ROWS = 4, 10, 20   # board columns 4-13, rows 0-19

# The library's default palette, entries 0-15: the text-mode colours, 6-bit levels
# 0, 21, 42 and 63 shown as 0, 85, 170 and 255.
PALETTE = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170),
    (170, 0, 0), (170, 0, 170), (170, 85, 0), (170, 170, 170),
    (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255),
    (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255),
]
BLACK, GREY, WHITE = 0, 8, 15

# Piece masks per rotation: four 4-bit entries, dx + 4 * dy inside the piece's box.
PIECE_NAMES = "OIZSTLJ"
MASKS = [
    [0x0145],
    [0x0123, 0x048C],
    [0x0156, 0x1458],
    [0x1245, 0x0459],
    [0x1456, 0x1569, 0x4569, 0x1459],
    [0x2456, 0x159A, 0x4568, 0x126A],
    [0x0456, 0x1259, 0x456A, 0x269A],
]

BLOCKS = None          # path of the built game, set by main()
TIMEOUT_SCALE = 1.0    # stretched by BLOCKS_E2E_SLOW on a slow machine


def blocks_of(piece, rotation):
    """The (dx, dy) of the four blocks of a piece at a rotation."""
    mask = MASKS[piece][rotation]
    return {((mask >> (4 * i)) & 3, (mask >> (4 * i + 2)) & 3) for i in range(4)}


def placed(piece, rotation, px, py):
    """The board cells (column, row) of a piece whose box has its top-left at px, py."""
    return {(px + dx, py + dy) for dx, dy in blocks_of(piece, rotation)}


def scaled(seconds):
    return seconds * TIMEOUT_SCALE


def wait_until(what, probe, timeout, interval=0.03):
    """Calls probe until it returns something true and returns that; fails after timeout."""
    deadline = time.monotonic() + scaled(timeout)
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.1f s waiting for %s" % (scaled(timeout), what))
        time.sleep(interval)


# ---- pictures ----

class Picture:
    """An RGB grab of the window; pixel (0, 0) is the window's top-left."""

    def __init__(self, width, height, rgb, taken):
        self.width, self.height, self.rgb, self.taken = width, height, rgb, taken

    def pixel(self, x, y):
        o = (y * self.width + x) * 3
        return tuple(self.rgb[o:o + 3])

    def colour(self, x, y):
        """The palette index of a pixel, or None for a colour outside the first 16."""
        try:
            return PALETTE.index(self.pixel(x, y))
        except ValueError:
            return None

    def cell(self, col, row):
        """Palette index inside the 14 by 14 square of screen cell (col, row)."""
        return self.colour(col * CELL + 7, row * CELL + 7)

    def region(self, x0, y0, x1, y1):
        """The palette indices found in the rectangle, both corners included."""
        return {self.colour(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)}

    def rows_bytes(self, y0, y1):
        """Raw bytes of pixel rows y0 to y1, for comparing two pictures."""
        return self.rgb[y0 * self.width * 3:(y1 + 1) * self.width * 3]

    def well(self):
        """Board rows 0-19 of the well as lists of palette indices (board row r is
        screen row r + 1), one entry per well column."""
        return [[self.cell(WELL_LEFT + c, r + 1) for c in range(WELL_COLS)]
                for r in range(WELL_ROWS)]

    def falling(self):
        """Board cells (column, row) in a bright piece colour: the falling piece."""
        return {(WELL_LEFT + c, r) for r, line in enumerate(self.well())
                for c, v in enumerate(line) if v is not None and 9 <= v <= 15}

    def locked(self):
        """The well as a grid of locked cells: 0 empty, 1-8 as drawn, the falling
        piece left out (shown as 0)."""
        return [[v if v is not None and v <= 8 else 0 for v in line] for line in self.well()]

    def save_png(self, path):
        header = b"P6\n%d %d\n255\n" % (self.width, self.height)
        subprocess.run(["convert", "ppm:-", "png:" + path], input=header + bytes(self.rgb),
                       check=True)


def parse_ppm(data):
    """Width, height and RGB bytes of a binary PPM (P6, maxval 255, comments allowed)."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1   # the single whitespace byte after maxval
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError("not an 8-bit binary PPM: %r" % fields)
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos:pos + width * height * 3]


# ---- what a picture should show ----

def edge_colour(colour):
    """The colour of a cell's right and bottom strip: black under the dark colours,
    the dark form under the bright ones."""
    if 1 <= colour <= 7:
        return BLACK
    if 8 <= colour <= 15:
        return colour - 8
    return colour


def cell_faults(picture, colour_of, skip=None):
    """Compares every pixel below the status row with the cells that colour_of(col,
    row) gives for screen rows 1-21; skip(x, y) leaves pixels out. Returns the first
    mismatch as a one-item list, or an empty list."""
    for row in range(1, WINDOW_H // CELL):
        for col in range(WINDOW_W // CELL):
            inside = colour_of(col, row)
            strip = edge_colour(inside)
            for y in range(row * CELL, row * CELL + CELL):
                for x in range(col * CELL, col * CELL + CELL):
                    if skip and skip(x, y):
                        continue
                    want = inside if x % CELL < 14 and y % CELL < 14 else strip
                    got = picture.colour(x, y)
                    if got != want:
                        return ["pixel (%d, %d) of cell (%d, %d) is %s, not colour %d"
                                % (x, y, col, row, picture.pixel(x, y), want)]
    return []


def find_piece(picture):
    """(piece, rotation, px, py) of the falling piece, read from its bright cells, or
    None when they form no piece."""
    cells = picture.falling()
    colours = {picture.cell(c, r + 1) for c, r in cells}
    if len(cells) != 4 or len(colours) != 1:
        return None
    piece = colours.pop() - 9
    if piece >= len(MASKS):
        return None
    left, top = min(c for c, _ in cells), min(r for _, r in cells)
    for rotation in range(len(MASKS[piece])):
        blocks = blocks_of(piece, rotation)
        px = left - min(dx for dx, _ in blocks)
        py = top - min(dy for _, dy in blocks)
        if placed(piece, rotation, px, py) == cells:
            return piece, rotation, px, py
    return None


# ---- the configuration file ----

def parse_config(text):
    """The library's configuration text as {section: {key: value}}; keys before any
    section header sit under ""."""
    sections, current = {"": {}}, ""
    for raw in text.splitlines():
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        m = re.fullmatch(r"\[(.*)\]", line)
        if m:
            current = m.group(1).strip()
            sections.setdefault(current, {})
            continue
        if "=" in line:
            k, v = line.split("=", 1)
            sections[current][k.strip()] = v.strip()
    return sections


def stored_best(cfg_text):
    """The value under [s] h, as text, or None when there is none."""
    return parse_config(cfg_text).get("s", {}).get("h")


# ---- X server and game ----

def start_xvfb(log):
    """Starts a private Xvfb on a free display; returns (process, ":N")."""
    r, w = os.pipe()
    proc = subprocess.Popen(
        # Without -noreset the server resets when its last client leaves, and a game
        # connecting just then finds no display.
        ["Xvfb", "-displayfd", str(w), "-screen", "0", "640x480x24", "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(w,), stdout=log, stderr=log)
    os.close(w)
    got, deadline = b"", time.monotonic() + scaled(15)
    try:
        while not got.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([r], [], [], left)[0]:
                raise AssertionError("Xvfb gave no display number")
            chunk = os.read(r, 32)
            if not chunk:
                raise AssertionError("Xvfb ended before giving a display number")
            got += chunk
    except BaseException:
        proc.kill()
        proc.wait()
        raise
    finally:
        os.close(r)
    return proc, ":" + got.decode().strip()


class Game:
    """One run of the game in a fresh directory under its own X server.

    config: text for allegro.cfg next to the binary, or None for a first run.
    cfg_mode, dir_mode: file modes for allegro.cfg and its directory; with either
    given the game runs as an unprivileged user, so that they hold even for root.
    """

    def __init__(self, config=None, cfg_mode=None, dir_mode=None):
        self.config, self.cfg_mode, self.dir_mode = config, cfg_mode, dir_mode
        self.as_user = None
        if (cfg_mode is not None or dir_mode is not None) and os.geteuid() == 0:
            self.as_user = (65534, 65534)   # nobody
        self.dir = tempfile.mkdtemp(prefix="blocks-e2e-")
        self.exe = os.path.join(self.dir, "blocks")
        self.cfg_path = os.path.join(self.dir, "allegro.cfg")
        self.xvfb = self.proc = None
        self.window = None
        self.display = None

    # -- life cycle --

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        shutil.copy2(BLOCKS, self.exe)
        if self.config is not None:
            with open(self.cfg_path, "w") as f:
                f.write(self.config)
        self.xvfb_log = open(os.path.join(self.dir, "xvfb.log"), "w")
        self.stderr_path = os.path.join(self.dir, "stderr.txt")
        open(self.stderr_path, "w").close()   # made before the directory may turn read-only
        if self.as_user:
            os.chmod(self.dir, 0o777)
        if self.cfg_mode is not None:
            os.chmod(self.cfg_path, self.cfg_mode)
        if self.dir_mode is not None:
            os.chmod(self.dir, self.dir_mode)
        self.xvfb, self.display = start_xvfb(self.xvfb_log)
        self.run_game()
        self.window = wait_until("the game's window", self.find_window, 20, 0.05)
        # The floor is grey in every picture, and black before the first.
        self.first = self.wait_picture("the first picture", lambda p: p.cell(0, 21) == GREY, 10)
        self.focus()

    def run_game(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "XAUTHORITY")}
        env.update(DISPLAY=self.display, HOME=self.dir)
        extra = {}
        if self.as_user:
            extra = dict(user=self.as_user[0], group=self.as_user[1], extra_groups=[])
        with open(self.stderr_path, "w") as err:
            self.proc = subprocess.Popen([self.exe], cwd=self.dir, env=env,
                                         stdin=subprocess.DEVNULL, stdout=err, stderr=err,
                                         **extra)

    def stop(self):
        for proc in (self.proc, self.xvfb):
            if proc and proc.poll() is None:
                proc.kill()   # the library catches SIGTERM and can hang in its exit
                proc.wait()
        if getattr(self, "xvfb_log", None):
            self.xvfb_log.close()
        if os.path.isdir(self.dir):
            os.chmod(self.dir, 0o700)
        shutil.rmtree(self.dir, ignore_errors=True)

    def running(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout=10):
        """The exit status; fails if the game is still running after timeout."""
        try:
            return self.proc.wait(scaled(timeout))
        except subprocess.TimeoutExpired:
            raise AssertionError("the game did not end within %.1f s" % scaled(timeout))

    def stderr_lines(self):
        with open(self.stderr_path) as f:
            return f.read().splitlines()

    def read_config(self):
        with open(self.cfg_path) as f:
            return f.read()

    # -- X --

    def x(self, *args, check=True):
        env = dict(os.environ, DISPLAY=self.display)
        return subprocess.run(list(args), env=env, capture_output=True, check=check,
                              timeout=scaled(10))

    def find_window(self):
        if not self.running():
            raise AssertionError("the game ended with status %s before its window showed:\n%s"
                                 % (self.proc.returncode, "\n".join(self.stderr_lines())))
        found = self.x("xdotool", "search", "--class", "allegro", check=False).stdout
        out = found.decode().split()
        # The library's top-level window carries the class; its child is the drawing.
        for w in out:
            geo = self.x("xdotool", "getwindowgeometry", w, check=False).stdout.decode()
            if "%dx%d" % (WINDOW_W, WINDOW_H) in geo:
                return w
        return None

    def geometry(self):
        m = re.search(r"Geometry: (\d+)x(\d+)",
                      self.x("xdotool", "getwindowgeometry", self.window).stdout.decode())
        return int(m.group(1)), int(m.group(2))

    def focus(self):
        # With no window manager nothing gives the window the keyboard but this.
        self.x("xdotool", "windowfocus", "--sync", self.window)

    def key_down(self, name):
        self.x("xdotool", "keydown", name)

    def key_up(self, name):
        self.x("xdotool", "keyup", name)

    def tap(self, name, hold=0.1):
        """Holds a key long enough for one frame to read it, well short of the
        auto-repeat's pause. One xdotool does both, so that the time it takes to
        start a process, long on a loaded machine, does not lengthen the press."""
        self.x("xdotool", "keydown", name, "sleep", "%.3f" % hold, "keyup", name)

    def hold(self, name, seconds):
        self.key_down(name)
        try:
            time.sleep(seconds)
        finally:
            self.key_up(name)

    def picture(self):
        taken = time.monotonic()
        run = self.x("xwd", "-silent", "-id", self.window, check=False)
        if run.returncode != 0:
            state = "running" if self.running() else "ended with status %s" % self.proc.returncode
            raise AssertionError("no picture of the window (the game %s): %s"
                                 % (state, run.stderr.decode().strip()))
        grab = run.stdout
        ppm = subprocess.run(["convert", "xwd:-", "ppm:-"], input=grab, capture_output=True,
                             check=True).stdout
        return Picture(*parse_ppm(ppm), taken)

    def wait_picture(self, what, test, timeout):
        """The first picture that passes test."""
        def probe():
            if not self.running():
                raise AssertionError("the game ended (status %s) while waiting for %s"
                                     % (self.proc.returncode, what))
            p = self.picture()
            return p if test(p) else None
        return wait_until(what, probe, timeout, 0.02)

    def send_close_request(self):
        """Asks the window to close the way a window manager does when its close
        button is clicked: a WM_DELETE_WINDOW client message."""
        send_delete_window(self.display, int(self.window))


# ---- the X protocol, just enough to send WM_DELETE_WINDOW ----

def _x_read(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise ConnectionError("the X server closed the connection")
        data += chunk
    return data


def _x_reply(sock):
    head = _x_read(sock, 32)
    if head[0] == 0:
        raise AssertionError("X error code %d" % head[1])
    extra = struct.unpack("<I", head[4:8])[0] if head[0] == 1 else 0
    return head + _x_read(sock, 4 * extra)


def _x_intern(sock, name):
    raw = name.encode()
    pad = (4 - len(raw) % 4) % 4
    sock.sendall(struct.pack("<BBHHH", 16, 0, 2 + (len(raw) + pad) // 4, len(raw), 0)
                 + raw + b"\0" * pad)
    return struct.unpack("<I", _x_reply(sock)[8:12])[0]


def send_delete_window(display, window):
    number = display.lstrip(":").split(".")[0]
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.settimeout(scaled(10))
    sock.connect("/tmp/.X11-unix/X" + number)
    try:
        sock.sendall(struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0))
        head = _x_read(sock, 8)
        _x_read(sock, 4 * struct.unpack("<H", head[6:8])[0])
        if head[0] != 1:
            raise AssertionError("the X server refused the connection")
        protocols = _x_intern(sock, "WM_PROTOCOLS")
        delete = _x_intern(sock, "WM_DELETE_WINDOW")
        event = struct.pack("<BBHII5I", 33, 32, 0, window, protocols, delete, 0, 0, 0, 0)
        sock.sendall(struct.pack("<BBHII", 25, 0, 11, window, 0) + event)
        # GetInputFocus as a round trip: its reply comes after any error of the send.
        sock.sendall(struct.pack("<BxH", 43, 1))
        _x_reply(sock)
    finally:
        sock.close()


# ---- the status line ----

STATUS_X, STATUS_Y = 4, 4
CALIBRATION_BEST = 1234567890
CALIBRATION_TEXT = "Lines: 0 Score: 0 / %d" % CALIBRATION_BEST


def glyph_at(picture, k):
    """The 8 by 8 character cell k of the status line, as a bit string."""
    x0 = STATUS_X + 8 * k
    return "".join("1" if picture.colour(x, y) == WHITE else "0"
                   for y in range(STATUS_Y, STATUS_Y + 8) for x in range(x0, x0 + 8))


class StatusReader:
    """Reads the status line back into text, with glyphs learnt from the game itself:
    a stored best score of 1234567890 puts every digit on the first picture."""

    def __init__(self, glyphs):
        self.glyphs = glyphs

    @classmethod
    def learn(cls):
        with Game(config="[s]\nh = %d\n" % CALIBRATION_BEST) as game:
            picture = game.picture()
        glyphs = {}
        for k, ch in enumerate(CALIBRATION_TEXT):
            g = glyph_at(picture, k)
            if glyphs.setdefault(g, ch) != ch:
                raise AssertionError("characters %r and %r look the same" % (glyphs[g], ch))
        if len(glyphs) != len(set(CALIBRATION_TEXT)):
            raise AssertionError("one character shows in two ways on " + CALIBRATION_TEXT)
        return cls(glyphs)

    def text(self, picture):
        chars = [self.glyphs.get(glyph_at(picture, k), "?")
                 for k in range((WINDOW_W - STATUS_X) // 8)]
        return "".join(chars).rstrip()

    def numbers(self, picture):
        """(lines, score, best) from the status line; fails on any other text."""
        text = self.text(picture)
        m = re.fullmatch(r"Lines: (\d+) Score: (\d+) / (\d+)", text)
        if not m:
            raise AssertionError("status line reads %r" % text)
        return tuple(int(v) for v in m.groups())


class StatusTest(unittest.TestCase):
    """A test case that reads status lines; the glyphs are learnt once per class."""

    @classmethod
    def setUpClass(cls):
        cls.reader = StatusReader.learn()


# ---- pictures of the game over ----

CAPTION = (108, 172, 179, 179)   # x0, y0, x1, y1 of "Game Over", inclusive


def caption_shown(picture):
    x0, y0, x1, y1 = CAPTION
    return WHITE in picture.region(x0, y0, x1, y1)


def game_over_faults(picture):
    """What is wrong with a picture of the finished game: everything below the status
    row grey cells, except the caption box, which holds white text on black."""
    x0, y0, x1, y1 = CAPTION
    faults = []
    box = picture.region(x0, y0, x1, y1)
    if box != {BLACK, WHITE}:
        faults.append("caption box holds colours %s" % sorted(map(str, box)))
    return faults + cell_faults(picture, lambda col, row: GREY,
                                skip=lambda x, y: x0 <= x <= x1 and y0 <= y <= y1)


def end_game_with_escape(game, after_fill=None, press=True):
    """Holds Escape until the grey fill starts and waits for the caption; then, with
    press, presses a key. Returns the caption picture and the exit status (None
    without press). after_fill runs once the fill is seen, before the caption."""
    game.key_down("Escape")
    try:
        game.wait_picture("the grey fill", lambda p: p.cell(WELL_LEFT, WELL_ROWS) == GREY, 5)
    finally:
        game.key_up("Escape")
    if after_fill:
        after_fill()
    caption = game.wait_picture("the caption", caption_shown, 5)
    if not press:
        return caption, None
    game.tap("space", 0.15)
    return caption, game.wait_exit(10)


# ---- running a test file ----

def main():
    """Runs the unittest cases of the calling module; argv[1] is the game binary."""
    global BLOCKS, TIMEOUT_SCALE
    if len(sys.argv) < 2:
        sys.exit("usage: %s BLOCKS_BINARY [unittest options]" % sys.argv[0])
    BLOCKS = os.path.abspath(sys.argv.pop(1))
    TIMEOUT_SCALE = float(os.environ.get("BLOCKS_E2E_SLOW", "1"))
    for tool in ("Xvfb", "xdotool", "xwd", "convert"):
        if not shutil.which(tool):
            sys.exit("%s is needed for these tests" % tool)
    unittest.main(module="__main__", verbosity=2)
