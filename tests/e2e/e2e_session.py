#!/usr/bin/python3
"""Uses the real program in a real X server as an operator would: clicks at the
controls' places and keystrokes through xdotool, screenshots for what is shown,
the saved file's bytes for what is stored. Never calls the program's code.

Usage: e2e_session.py PROGRAM SAMPLE_CSV RESOURCES_DIR
Exit 77 (skipped) only when no X server can be started at all."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def px(twips):
    return (twips + 7) // 15


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)
    print(f"ok: {what}", flush=True)


class Session:
    def __init__(self, program, workdir):
        self.program = program
        self.workdir = workdir
        self.procs = []
        self.env = dict(os.environ)
        for key in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY"):
            self.env.pop(key, None)
        self.env["HOME"] = workdir
        self.env["LC_ALL"] = "C.UTF-8"

    # --- the X server and the window manager ---
    def start_x(self):
        if not shutil.which("Xvfb"):
            return False
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp"], pass_fds=(write_fd,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            number = pipe.readline().strip()
        if not number:
            xvfb.kill()
            return False
        self.procs.append(xvfb)
        self.display = ":" + number.decode()
        self.env["DISPLAY"] = self.display
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(wm)
        time.sleep(1.0)
        return True

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()

    # --- xdotool ---
    def xdo(self, *args, check_rc=True):
        r = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True)
        if check_rc and r.returncode != 0:
            raise Failure(f"xdotool {' '.join(args)}: {r.stderr.strip()}")
        return r.stdout

    def windows(self, title):
        out = self.xdo("search", "--onlyvisible", "--name", f"^{title}$", check_rc=False)
        return [w for w in out.split() if w]

    def wait_window(self, title, count=1, timeout=15):
        end = time.time() + timeout
        while time.time() < end:
            ws = self.windows(title)
            if len(ws) >= count:
                time.sleep(0.3)
                return ws
            time.sleep(0.1)
        raise Failure(f"window '{title}' did not appear")

    def wait_gone(self, title, count=0, timeout=10):
        end = time.time() + timeout
        while time.time() < end:
            if len(self.windows(title)) <= count:
                time.sleep(0.3)
                return
            time.sleep(0.1)
        raise Failure(f"window '{title}' did not go")

    def origin(self, wid):
        # xwininfo gives the client area's absolute corner also under a reparenting window manager.
        out = subprocess.run(["xwininfo", "-id", wid], env=self.env, capture_output=True, text=True).stdout
        values = {}
        for line in out.splitlines():
            if ":" in line:
                key, value = line.split(":", 1)
                values[key.strip()] = value.strip()
        return int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])

    def click(self, wid, left, top, width, height, double=False):
        x0, y0 = self.origin(wid)
        x, y = x0 + px(left + width // 2), y0 + px(top + height // 2)
        self.xdo("mousemove", "--sync", str(x), str(y))
        self.xdo("click", "--repeat", "2" if double else "1", "--delay", "80", "1")
        time.sleep(0.4)

    def keys(self, *names):
        for name in names:
            self.xdo("key", "--clearmodifiers", name)
            time.sleep(0.15)

    def type_text(self, text):
        self.xdo("type", "--delay", "30", text)
        time.sleep(0.3)

    def activate(self, wid):
        self.xdo("windowactivate", "--sync", wid, check_rc=False)
        time.sleep(0.6)

    def grab(self):
        from PIL import ImageGrab
        return ImageGrab.grab(xdisplay=self.display).convert("RGB")


def region_distance(shot, origin, box_twips, picture, offset_px=(0, 0)):
    """Mean absolute difference per channel between a screen region and the
    same region of a picture shown at natural size at box_twips."""
    left, top = origin[0] + px(box_twips[0]), origin[1] + px(box_twips[1])
    ox, oy = offset_px
    w, h = picture.width - ox, picture.height - oy
    screen = shot.crop((left + ox, top + oy, left + ox + w, top + oy + h))
    pic = picture.crop((ox, oy, ox + w, oy + h))
    total = 0
    for a, b in zip(screen.getdata(), pic.getdata()):
        total += abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2])
    return total / (3 * w * h)


def flatten(path):
    from PIL import Image
    picture = Image.open(path).convert("RGBA")
    # Transparent parts show the window's background.
    background = Image.new("RGBA", picture.size, (239, 239, 239, 255))
    return Image.alpha_composite(background, picture).convert("RGB")


# Editing screen controls (twips: left, top, width, height)
FILE_SELECT = (7800, 0, 2055, 400)
UPDATE = (7680, 8280, 2055, 495)
SAVE = (7680, 9000, 2055, 495)
EXIT = (120, 9000, 1815, 495)
HELP_ICON = (240, 8280, 495, 495)
LABEL_EDITING_FILE = (1440, 8200, 700, 255)


def row_top(hole):
    return 960 + 360 * (hole - 1)


def x_cell(hole):
    return (2040, row_top(hole), 1125, 345)


def tool_cell(hole):
    return (135 if hole > 1 else 120, row_top(hole), 1500, 345)


def chamfer_cell(hole):
    return (8640, row_top(hole), 800, 345)


# File selection screen
OPEN = (3960, 120, 1935, 375)
FILE_LIST = (3960, 615, 1935, 3690)
DIR_LIST = (240, 720, 3615, 3690)

# Help screen
DRAWING = (240, 360, 10275, 4260)
PC_PICTURE = (1200, 6240)
MACHINE_PICTURE = (5760, 6240)
PC_UP, PC_DOWN = (720, 6240, 375, 375), (720, 6720, 375, 375)
MACHINE_UP, MACHINE_DOWN = (5280, 6240, 375, 375), (5280, 6720, 375, 375)
BACK = (9720, 9360, 735, 375)
PC_LEFT = {2: 1350, 3: 1365, 4: 1350, 5: 1365, 6: 1365}

EDIT_TITLE = "タッピングマシン設定ソフト"
SELECT_TITLE = "運転データファイル選択"
HELP_TITLE = "HELP"


def read_lines(path):
    with open(path, "rb") as f:
        return f.read().split(b"\r\n")


def value_of(path, slot):
    return read_lines(path)[slot].split(b",", 1)[1]


def set_field(s, wid, box, text):
    s.click(wid, *box)
    s.keys("ctrl+a")
    s.type_text(text)


def main():
    program, sample, resources = (os.path.abspath(a) for a in sys.argv[1:4])
    work = tempfile.mkdtemp(prefix="tm-e2e-")
    s = Session(program, work)
    try:
        if not s.start_x():
            print("SKIP: no X server could be started (Xvfb missing or failed); the end-to-end session did not run")
            return SKIP
        data_dir = os.path.join(work, "運転データ")
        os.makedirs(data_dir)
        target = os.path.join(data_dir, "sample.csv")
        shutil.copyfile(sample, target)
        with open(sample, "rb") as f:
            original = f.read()

        app = subprocess.Popen([program], cwd=work, env=s.env)
        s.procs.append(app)
        form1 = s.wait_window(EDIT_TITLE)[0]
        print("ok: the editing screen opens")

        # Open the sample file through the folder and file lists.
        s.click(form1, *FILE_SELECT)
        form2 = s.wait_window(SELECT_TITLE)[0]
        s.click(form2, *DIR_LIST)
        s.keys("End", "Return")  # the only folder inside the start folder
        s.click(form2, FILE_LIST[0], FILE_LIST[1], FILE_LIST[2], 300)  # first file
        s.click(form2, *OPEN)
        s.wait_gone(SELECT_TITLE)
        check(open(target, "rb").read() == original, "opening leaves the file as it was")

        # Save right after opening writes back the same bytes.
        s.click(form1, *SAVE)
        check(open(target, "rb").read() == original, "save right after open gives the same bytes")

        # Edit a tool, a position and a chamfer, update, save.
        set_field(s, form1, tool_cell(1), "M4(SS)")
        set_field(s, form1, x_cell(1), "12.5")
        set_field(s, form1, chamfer_cell(2), "OFF")
        s.click(form1, *UPDATE)
        s.click(form1, *SAVE)
        saved = read_lines(target)
        expected = read_lines(sample)
        for slot, value in ((4, b"7"), (24, b"12500"), (145, b"0")):
            expected[slot] = expected[slot].split(b",", 1)[0] + b"," + value
        check(saved == expected, "edits of tool, X and chamfer saved as codes and thousandths, all else unchanged")
        after_edit = open(target, "rb").read()

        # A number field that is not a number is refused: message, record and file unchanged.
        set_field(s, form1, x_cell(1), "abc")
        set_field(s, form1, x_cell(2), "99")
        s.click(form1, *UPDATE)
        boxes = s.wait_window(EDIT_TITLE, count=2)
        check(len(boxes) == 2, "the refusal shows a message box")
        s.keys("Return")
        s.wait_gone(EDIT_TITLE, count=1)
        s.click(form1, *SAVE)
        check(open(target, "rb").read() == after_edit, "refused update leaves the record and the file unchanged")

        # Switching to another window of the program and back refills the editing screen.
        set_field(s, form1, x_cell(3), "77")
        s.click(form1, *FILE_SELECT)
        s.wait_window(SELECT_TITLE)
        s.click(form1, *LABEL_EDITING_FILE)
        s.click(form1, *UPDATE)
        s.click(form1, *SAVE)
        check(open(target, "rb").read() == after_edit,
              "coming back from the file selection screen refills the fields from the record")

        # Switching to another application and back does not refill.
        set_field(s, form1, x_cell(3), "77")
        other = subprocess.Popen(["xmessage", "-name", "other", "-title", "other", "another application"],
                                 env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        s.procs.append(other)
        other_id = s.wait_window("other")[0]
        s.activate(other_id)
        s.click(form1, *LABEL_EDITING_FILE)
        s.click(form1, *UPDATE)
        s.click(form1, *SAVE)
        check(value_of(target, 26) == b"77000", "coming back from another application keeps the typed entry")
        other.terminate()

        # The help screen: paging both guides and the drawing toggle, checked on screen.
        s.click(form1, *HELP_ICON)
        form3 = s.wait_window(HELP_TITLE)[0]
        pcs = [flatten(os.path.join(resources, "guide", f"pc-{i:02d}.png")) for i in range(12)]
        machines = [flatten(os.path.join(resources, "guide", f"machine-{i:02d}.png")) for i in range(8)]
        drawings = [flatten(os.path.join(resources, n)) for n in ("drawing.png", "drawing-marked.png")]

        def shown_step(pictures, place, lefts=None):
            shot = s.grab()
            origin = s.origin(form3)
            distances = []
            for i, picture in enumerate(pictures):
                left = lefts.get(i, place[0]) if lefts else place[0]
                distances.append(region_distance(shot, origin, (left, place[1]), picture, (0, 12)))
            return min(range(len(pictures)), key=lambda i: distances[i])

        def shown_drawing():
            shot = s.grab()
            origin = s.origin(form3)
            # The part of the drawing right of the labels that lie over it.
            box = (8100, 700)
            crop = [d.crop((px(8100 - 240), px(700 - 360), px(10275), px(4400 - 360))) for d in drawings]
            return min(range(2), key=lambda i: region_distance(shot, origin, box, crop[i]))

        check(shown_step(pcs, PC_PICTURE, PC_LEFT) == 0 and shown_step(machines, MACHINE_PICTURE) == 0,
              "the help screen opens at step 0 of both guides")
        for _ in range(3):
            s.click(form3, *PC_UP)
        check(shown_step(pcs, PC_PICTURE, PC_LEFT) == 3, "three presses of the left up arrow show PC step 3")
        s.click(form3, *PC_DOWN)
        check(shown_step(pcs, PC_PICTURE, PC_LEFT) == 2, "the left down arrow goes back to PC step 2")
        for _ in range(9):
            s.click(form3, *MACHINE_UP)
        check(shown_step(machines, MACHINE_PICTURE) == 7, "the right up arrow stops at machine step 7")
        check(shown_step(pcs, PC_PICTURE, PC_LEFT) == 2, "paging the machine guide leaves the PC guide")
        s.click(form3, *MACHINE_DOWN)
        check(shown_step(machines, MACHINE_PICTURE) == 6, "the right down arrow goes back to machine step 6")
        check(shown_drawing() == 0, "the plain drawing is shown first")
        s.click(form3, 9000, 2400, 300, 300)
        check(shown_drawing() == 1, "a click on the drawing shows the working area")
        s.click(form3, 9000, 2400, 300, 300)
        check(shown_drawing() == 0, "a second click shows the plain drawing again")

        # "戻る" refills the editing screen: an entry not taken in is replaced.
        s.click(form3, *BACK)
        s.wait_gone(HELP_TITLE)
        set_field(s, form1, x_cell(4), "55")
        s.click(form1, *HELP_ICON)
        s.wait_window(HELP_TITLE)
        s.click(form3, *BACK)
        s.wait_gone(HELP_TITLE)
        before = open(target, "rb").read()
        s.click(form1, *UPDATE)
        s.click(form1, *SAVE)
        check(open(target, "rb").read() == before, "戻る refills the editing screen from the record")

        # Exit ends the program at once.
        s.click(form1, *EXIT)
        try:
            rc = app.wait(10)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end on 終　　了")
        check(rc == 0, "終　　了 ends the program")

        # A path on the command line, as a file manager's "open with" gives it,
        # opens the file at start: save writes it anew (a new file, same bytes).
        shutil.copyfile(sample, target)
        inode = os.stat(target).st_ino
        app = subprocess.Popen([program, os.path.join("運転データ", "sample.csv")], cwd=work, env=s.env)
        s.procs.append(app)
        form1 = s.wait_window(EDIT_TITLE)[0]
        s.click(form1, *SAVE)
        deadline = time.time() + 10
        while os.stat(target).st_ino == inode and time.time() < deadline:
            time.sleep(0.2)
        check(os.stat(target).st_ino != inode and open(target, "rb").read() == original,
              "a file named on the command line is open at start and saves back unchanged")
        s.click(form1, *EXIT)
        app.wait(10)

        # A path that cannot be read: its message, then the no-file state.
        app = subprocess.Popen([program, os.path.join(work, "missing.csv")], cwd=work, env=s.env)
        s.procs.append(app)
        # The message comes first; the editing screen follows once it is answered.
        box = s.wait_window(EDIT_TITLE)[0]
        s.keys("Return")
        deadline = time.time() + 15
        while s.windows(EDIT_TITLE) in ([], [box]) and time.time() < deadline:
            time.sleep(0.2)
        shown = s.windows(EDIT_TITLE)
        check(len(shown) == 1 and shown[0] != box, "a missing file on the command line shows a message first")
        form1 = shown[0]
        s.click(form1, *SAVE)
        time.sleep(0.5)
        check(app.poll() is None and not os.path.exists(os.path.join(work, "missing.csv")),
              "after the message the program runs in the no-file state and saves nothing")
        s.click(form1, *EXIT)
        app.wait(10)
        return 0
    except Failure as failure:
        print(f"FAIL: {failure}", flush=True)
        return 1
    finally:
        s.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
