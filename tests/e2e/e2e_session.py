#!/usr/bin/python3
"""Uses the real program in a real X server as an operator with a screen reader
would: controls are found on the accessibility bus (AT-SPI) by role and name,
pressed through the bus or with real keystrokes (xdotool), and every wait is on
a state the bus or the saved file reports. One screenshot checks that a guide
picture is really drawn. Never calls the program's code.

Usage: e2e_session.py PROGRAM SAMPLE_CSV RESOURCES_DIR
Exit 77 (skipped) only when no X server, no session bus or no accessibility
bus can be started at all."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
TIMEOUT = 15


def px(twips):
    return (twips + 7) // 15


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)
    print(f"ok: {what}", flush=True)


def wait_for(condition, what, timeout=TIMEOUT):
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.02)


class Session:
    def __init__(self, program, workdir):
        self.program = program
        self.workdir = workdir
        self.procs = []
        self.env = dict(os.environ)
        for key in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"):
            self.env.pop(key, None)
        self.env["HOME"] = workdir
        self.env["LC_ALL"] = "C.UTF-8"
        self.env["XDG_RUNTIME_DIR"] = workdir
        # Qt exports its widgets to the bus even when no screen reader has asked for it.
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"

    # --- the X server, the window manager and the buses ---
    def start_x(self):
        if not shutil.which("Xvfb"):
            return False
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp"], pass_fds=(write_fd,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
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
        return True

    def start_bus(self):
        """A private session bus; the accessibility bus is started from it on first use."""
        if not shutil.which("dbus-daemon"):
            raise Skip("dbus-daemon is missing (package dbus)")
        if not os.path.exists("/usr/share/dbus-1/services/org.a11y.Bus.service"):
            raise Skip("the accessibility bus is missing (package at-spi2-core)")
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=self.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(bus)
        address = bus.stdout.readline().strip()
        if not address:
            raise Skip("the session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ["DISPLAY"] = self.display
        os.environ["XDG_RUNTIME_DIR"] = self.workdir
        try:
            import pyatspi  # noqa: F401  (reads the bus address above when first imported)
        except Exception as error:  # ImportError, or GObject introspection data missing
            raise Skip(f"pyatspi cannot be used ({error}); install python3-pyatspi")

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()

    # --- keystrokes and windows through xdotool ---
    def xdo(self, *args, check_rc=True):
        r = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True)
        if check_rc and r.returncode != 0:
            raise Failure(f"xdotool {' '.join(args)}: {r.stderr.strip()}")
        return r.stdout

    def keys(self, *names):
        self.xdo("key", "--clearmodifiers", "--delay", "20", *names)

    def type_text(self, text):
        self.xdo("type", "--delay", "12", text)

    def x_window(self, title):
        # The window system shows a window's title followed by the program's
        # display name, except where the title is that name itself.
        shown = f"^{re.escape(title)}( — {re.escape(EDIT_TITLE)})?$"
        return wait_for(lambda: [w for w in self.xdo("search", "--onlyvisible", "--name", shown,
                                                      check_rc=False).split() if w],
                        f"X window '{title}'")[0]

    def wm_class(self, wid):
        return subprocess.run(["xprop", "-id", wid, "WM_CLASS"], env=self.env, capture_output=True,
                              text=True).stdout.strip()

    def activate(self, title):
        self.xdo("windowactivate", "--sync", self.x_window(title), check_rc=False)

    def origin(self, wid):
        out = subprocess.run(["xwininfo", "-id", wid], env=self.env, capture_output=True, text=True).stdout
        values = dict(line.split(":", 1) for line in out.splitlines() if ":" in line)
        return (int(values["  Absolute upper-left X"].strip()), int(values["  Absolute upper-left Y"].strip()))

    def grab(self):
        from PIL import ImageGrab
        return ImageGrab.grab(xdisplay=self.display).convert("RGB")


class Bus:
    """The program as the accessibility bus shows it."""

    def __init__(self, pid):
        import pyatspi
        self.at = pyatspi
        self.pid = pid
        self.app = None
        self.index = {}

    def find_app(self):
        desktop = self.at.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == self.pid:
                    return app
            except Exception:
                continue
        return None

    def showing_top(self, match):
        """The program's first showing top-level window that match accepts, or None."""
        self.app = self.app or self.find_app()
        if self.app is None:
            return None
        self.app.clearCache()
        for i in range(self.app.childCount):
            w = self.app.getChildAtIndex(i)
            if w is not None and match(w) and self.has(w, "SHOWING"):
                return w
        return None

    def window(self, title):
        """A top-level window of the program that is showing."""
        return wait_for(lambda: self.showing_top(lambda w: w.name == title), f"window '{title}' on the bus")

    def message_box(self):
        """The program's message box that is showing, or None."""
        return self.showing_top(lambda w: w.getRole() in (self.at.ROLE_DIALOG, self.at.ROLE_ALERT))

    def gone(self, title):
        def hidden():
            self.app.clearCache()
            for i in range(self.app.childCount):
                w = self.app.getChildAtIndex(i)
                if w is not None and w.name == title and self.has(w, "SHOWING"):
                    return False
            return True
        wait_for(hidden, f"window '{title}' to go")

    def controls(self, window):
        """Every control of a window by (role name, name); each list in screen order of the tree."""
        key = window.name
        if key not in self.index:
            found = {}
            stack = [window.getChildAtIndex(i) for i in range(window.childCount)]
            while stack:
                acc = stack.pop(0)
                if acc is None:
                    continue
                found.setdefault((acc.getRoleName(), acc.name), []).append(acc)
                if acc.getRole() in (self.at.ROLE_COMBO_BOX, self.at.ROLE_TREE, self.at.ROLE_LIST,
                                     self.at.ROLE_TABLE, self.at.ROLE_TREE_TABLE):
                    # A list's rows and a combo box's inner box are read through the list itself.
                    found.setdefault((acc.getRoleName(), acc.name + "/children"), []).append(acc)
                    continue
                stack.extend(acc.getChildAtIndex(i) for i in range(acc.childCount))
            self.index[key] = found
        return self.index[key]

    def control(self, window, role, name, showing=True):
        matches = self.controls(window).get((role, name), [])
        for acc in matches:
            if not showing or self.has(acc, "SHOWING"):
                return acc
        raise Failure(f"no {'showing ' if showing else ''}{role} named '{name}' in '{window.name}'")

    def has(self, acc, state):
        acc.clearCache()
        return acc.getState().contains(getattr(self.at, f"STATE_{state}"))

    def press(self, acc):
        action = acc.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("Press") if "Press" in names else 0)
        # Qt shows a pressed button for a moment and clicks it when it comes up again.
        wait_for(lambda: not self.has(acc, "PRESSED"), f"'{acc.name}' to come up")

    def focus(self, acc, press_tab=None):
        """Gives acc the focus through the bus, or where the bus cannot (lists),
        with Tab presses as a keyboard user would."""
        try:
            granted = acc.queryComponent().grabFocus()
        except Exception:
            granted = False
        if not granted and press_tab:
            for _ in range(10):
                if self.has(acc, "FOCUSED"):
                    break
                press_tab()
        wait_for(lambda: self.has(acc, "FOCUSED"), f"focus on '{acc.name}'")

    def text(self, acc):
        acc.clearCache()
        try:
            t = acc.queryText()
            return t.getText(0, -1)
        except NotImplementedError:
            return None

    def as_read(self, acc):
        """The text as a screen reader reads it: the line at the start, and
        the attribute runs one after another from the start to the end."""
        acc.clearCache()
        t = acc.queryText()
        count = t.characterCount
        line = t.getTextAtOffset(0, self.at.TEXT_BOUNDARY_LINE_START)[0]
        runs, offset = [], 0
        while offset < count:
            _, start, end = t.getAttributeRun(offset, False)
            if not start <= offset < end:
                raise Failure(f"'{acc.name}': the attribute run at {offset} is {start}..{end}")
            runs.append(t.getText(start, end))
            offset = end
        return line, runs

    def inner_text(self, combo):
        """The text of an editable combo box's own text box."""
        for i in range(combo.childCount):
            child = combo.getChildAtIndex(i)
            value = self.text(child) if child is not None else None
            if value is not None:
                return value
        return None

    def children(self, acc):
        acc.clearCache()
        return [c for c in (acc.getChildAtIndex(i) for i in range(acc.childCount)) if c is not None]

    def description(self, acc):
        acc.clearCache()
        return acc.description

    def listen_focus(self):
        """The names of what the bus announces as newly focused, as a screen reader hears them."""
        heard = []

        def on_focus(event):
            if event.detail1 == 1 and event.source is not None:
                heard.append(event.source.name)

        self.at.Registry.registerEventListener(on_focus, "object:state-changed:focused")
        return heard

    @staticmethod
    def pump():
        """Delivers the bus's events that have arrived (no main loop runs here)."""
        from gi.repository import GLib
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass


def read_lines(path):
    with open(path, "rb") as f:
        return f.read().split(b"\r\n")


def value_of(path, slot):
    return read_lines(path)[slot].split(b",", 1)[1]


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


EDIT_TITLE = "タッピングマシン設定ソフト"
SELECT_TITLE = "運転データファイル選択"
HELP_TITLE = "HELP"
MAP_TITLE = "穴位置図"
BUTTON, COMBO, ENTRY, IMAGE, LABEL = "push button", "combo box", "text", "image", "label"
PC_PICTURE = (1200, 6240)


def region_distance(shot, origin, box_twips, picture, offset_px=(0, 12)):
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
    background = Image.new("RGBA", picture.size, (239, 239, 239, 255))
    return Image.alpha_composite(background, picture).convert("RGB")


# ---- The import window "DXF読込": (window, control, keys) -> what the bus carries ----
IMPORT_TITLE = "DXF読込"
IMPORT_DRAWING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "dxf", "plate_r2018.dxf")
# (control's role, name, keys pressed on it) -> (name, value, description as it starts); a value of
# None is not looked at. A list changed with a key must also say so on the bus as a change of value.
IMPORT_ROWS = [
    ((ENTRY, "材料高さ", ("ctrl+a", "6", "5")), ("材料高さ", "65", "mm")),
    ((COMBO, "並び順", ("Down",)), ("並び順", 1.0, "図面順")),
    ((COMBO, "面取り", ("Down",)), ("面取り", 1.0, "ON")),
    ((BUTTON, "取り込む", ()), ("取り込む", None, "6 個の穴を取り込みます")),
]


def import_window_rows(s, bus, form1, work):
    """Opens the import window from the hole map's "DXF読込" with the keyboard, walks IMPORT_ROWS
    and leaves it with キャンセル: the record and the file stay as they were."""
    drawing = os.path.join(work, "plate.dxf")
    shutil.copyfile(IMPORT_DRAWING, drawing)
    s.activate(EDIT_TITLE)
    wait_for(lambda: bus.has(form1, "ACTIVE"), "the editing screen active")
    bus.focus(bus.control(form1, ENTRY, "穴1 Ｘ軸"))
    s.keys("F2")
    form4 = bus.window(MAP_TITLE)
    s.activate(MAP_TITLE)
    opener = bus.control(form4, BUTTON, "DXF読込")
    bus.focus(opener)
    s.keys("space")
    # Qt's own file dialog, titled as the window: its file name box has the focus.
    dialog = wait_for(lambda: bus.showing_top(lambda w: w.name == IMPORT_TITLE), "the file dialog")
    bus.index.pop(IMPORT_TITLE, None)
    wait_for(lambda: any(bus.has(a, "FOCUSED") for (role, _), accs in bus.controls(dialog).items()
                         if role == ENTRY for a in accs), "the file name box focused")
    s.type_text(drawing)
    s.keys("Return")

    def import_window():
        bus.index.pop(IMPORT_TITLE, None)
        return bus.showing_top(lambda w: w.name == IMPORT_TITLE and (BUTTON, "取り込む") in bus.controls(w))
    window = wait_for(import_window, "the import window")
    s.activate(IMPORT_TITLE)
    values = []

    def on_value(event):
        if event.source is not None:
            values.append(event.source.name)

    bus.at.Registry.registerEventListener(on_value, "object:property-change:accessible-value")
    for (role, name, keys), (said_name, said_value, said_description) in IMPORT_ROWS:
        control = bus.control(window, role, name)
        bus.focus(control, lambda: s.keys("Tab"))
        before = len(values)
        if keys:
            s.keys(*keys)
        if role == ENTRY:
            wait_for(lambda: bus.text(control) == said_value, f"'{said_value}' in '{name}'")
            line, runs = bus.as_read(control)
            check(line == said_value and runs == [said_value],
                  f"'{name}' reads whole by line and by attribute run ('{line}', {runs})")
        elif said_value is not None:
            wait_for(lambda: control.queryValue().currentValue == said_value, f"'{name}' changed by {keys}")
            wait_for(lambda: (bus.pump(), name in values[before:])[1], f"the bus to carry '{name}''s new value")
        description = wait_for(lambda: (lambda d: d if d.startswith(said_description) else None)(
            bus.description(control)), f"'{name}''s description to start '{said_description}'")
        check(control.name == said_name,
              f"{IMPORT_TITLE} / {name} / {'+'.join(keys) or '(none)'}: name '{control.name}', "
              f"description '{description}'")
    bus.at.Registry.deregisterEventListener(on_value, "object:property-change:accessible-value")
    bus.focus(bus.control(window, BUTTON, "キャンセル"))
    s.keys("Return")
    bus.gone(IMPORT_TITLE)
    s.activate(MAP_TITLE)
    s.keys("alt+F4")
    bus.gone(MAP_TITLE)


# --- The hole map and the shop's desktop: (window, control, keys) -> what the
# bus or the window system carries. Rows of their own, apart from the other
# windows' rows.

# (what the row shows, keys on the map from hole 3, the item read, what its
# description ends with, keys that put the map back on hole 3 unmarked)
MAP_ROWS = [
    ("a hole's description with a base hole marked", ("space", "Right"), 3,
     "。穴3から ΔX 170 mm、ΔY 0 mm、距離 170 mm", ("Left", "space")),
    ("the base hole's own description", ("space",), 2,
     "。穴3から ΔX 0 mm、ΔY 0 mm、距離 0 mm", ("space",)),
]


def map_rows(s, bus, holes):
    """Run on the focused map standing on hole 3."""
    for what, keys, item, ending, back in MAP_ROWS:
        s.keys(*keys)
        wait_for(lambda: bus.description(holes[item]).endswith(ending),
                 f"{what}: '{ending}' (read '{bus.description(holes[item])}')")
        print(f"ok: {what}: {bus.description(holes[item])}", flush=True)
        s.keys(*back)
        wait_for(lambda: "穴3から" not in bus.description(holes[item]) and bus.has(holes[2], "FOCUSED"),
                 f"{what}: unmarked, back on hole 3")


def desktop_rows(s):
    """The window class a window manager's rules match: the program's name, in Latin-1."""
    wm_class = s.wm_class(s.x_window(EDIT_TITLE))
    check(wm_class == 'WM_CLASS(STRING) = "tapping-setup", "tapping-setup"',
          f"the editing screen's window class is the program's name ({wm_class})")


def main():
    program, sample, resources = (os.path.abspath(a) for a in sys.argv[1:4])
    work = tempfile.mkdtemp(prefix="tm-e2e-")
    s = Session(program, work)
    started = time.monotonic()
    try:
        if not s.start_x():
            print("SKIP: no X server could be started (Xvfb missing or failed); the end-to-end session did not run")
            return SKIP
        s.start_bus()
        data_dir = os.path.join(work, "運転データ")
        os.makedirs(data_dir)
        target = os.path.join(data_dir, "sample.csv")
        shutil.copyfile(sample, target)
        original = file_bytes(sample)

        app = subprocess.Popen([program], cwd=work, env=s.env)
        s.procs.append(app)
        bus = Bus(app.pid)
        form1 = bus.window(EDIT_TITLE)
        print("ok: the editing screen opens and is on the accessibility bus")
        desktop_rows(s)

        def edit(role, name):
            return bus.control(form1, role, name)

        # Open the sample file with the keyboard: the folder list, the file list, Return on "開   く".
        bus.press(edit(BUTTON, "① ファイル選択"))
        form2 = bus.window(SELECT_TITLE)
        s.activate(SELECT_TITLE)
        folders = bus.control(form2, "tree", "フォルダ")
        files = bus.control(form2, "list", "運転データファイル")
        bus.control(form2, COMBO, "ドライブ")
        bus.focus(folders, lambda: s.keys("Tab"))
        s.keys("End", "Return")  # the only folder inside the start folder
        wait_for(lambda: files.childCount > 0, "the data file listed")
        bus.focus(files, lambda: s.keys("Tab"))
        s.keys("space")  # the focus stands on the first file; Space selects it
        wait_for(lambda: [bus.text(c) or c.name for c in bus.children(files) if bus.has(c, "SELECTED")] == ["sample.csv"],
                 "sample.csv selected")
        opener = bus.control(form2, BUTTON, "開く")
        bus.focus(opener)
        s.keys("Return")
        bus.gone(SELECT_TITLE)
        check(file_bytes(target) == original, "opening leaves the file as it was")

        x1 = edit(ENTRY, "穴1 Ｘ軸")
        wait_for(lambda: bus.text(x1) not in (None, ""), "the table filled")
        save, update = edit(BUTTON, "③ ファイル保存"), edit(BUTTON, "② 更新")

        # A screen reader reads a field by line and by attribute run: both give the whole value.
        for field in (x1, edit(ENTRY, "タイトル"), edit(ENTRY, "穴1 Ｙ軸")):
            whole = bus.text(field)
            line, runs = bus.as_read(field)
            check(len(whole) > 1 and line == whole and runs == [whole],
                  f"'{field.name}' reads whole by line and by attribute run ('{line}', {runs})")

        def press_save():
            # Every save writes a new file and renames it over the old one: a new inode.
            before = os.stat(target).st_ino
            bus.press(save)
            wait_for(lambda: os.stat(target).st_ino != before, "the save to finish")

        # Every control a keyboard user reaches is named in Japanese; the selectors by hole and column.
        named = 0
        for (role, name), accs in bus.controls(form1).items():
            for acc in accs:
                if not (bus.has(acc, "SHOWING") and bus.has(acc, "FOCUSABLE")) or name.endswith("/children"):
                    continue
                if role in (BUTTON, COMBO, ENTRY):
                    named += 1
                    if not re.search(r"[\u3000-\u30ff\u4e00-\u9fff\uff00-\uffef]", name):
                        raise Failure(f"{role} named '{name}' is not named in Japanese")
                    if role == COMBO and not re.fullmatch(r"穴([1-9]|1[0-9]|20) (工具|面取り)", name):
                        raise Failure(f"selector named '{name}' does not say its hole and column")
        check(named > 100, f"all {named} shown controls of the editing screen have Japanese names")
        tool1 = edit(COMBO, "穴1 工具")
        check(bus.description(tool1) == bus.inner_text(tool1) != "",
              f"a tool selector says its hole and column and its value ({bus.description(tool1)})")

        # Save right after opening writes back the same bytes.
        press_save()
        check(file_bytes(target) == original, "save right after open gives the same bytes")

        # The hole map from the keyboard: F2 opens it, the map is reached with
        # Tab, the arrow keys walk the holes and the screen reader hears each
        # one; Return goes to the chosen hole's X field.
        heard = bus.listen_focus()
        bus.focus(x1)
        s.keys("F2")
        form4 = bus.window(MAP_TITLE)
        s.activate(MAP_TITLE)
        wait_for(lambda: bus.has(form4, "ACTIVE"), "the hole map active")
        hole_map = bus.control(form4, "list", MAP_TITLE)
        holes = bus.children(hole_map)
        check([h.name for h in holes][:3] == ["穴1 M5(SUS)", "穴2 M5(SUS)", "穴3 M5(SUS)"] and len(holes) == 16,
              f"the map has the sample's 16 holes as items ({len(holes)})")
        check(bus.description(holes[12]).startswith("Ｘ軸 75 mm、Ｙ軸 75 mm、材料高さ 6 mm、長穴長さ 20 mm"),
              "a hole's description holds its values: " + bus.description(holes[12]))
        bus.focus(bus.control(form4, BUTTON, "PDF保存"))
        s.keys("Tab")
        wait_for(lambda: bus.has(hole_map, "FOCUSED") or bus.has(holes[0], "FOCUSED"), "Tab onto the map")
        wait_for(lambda: bus.has(holes[0], "FOCUSED"), "hole 1 focused on reaching the map")
        s.keys("Right", "Right")
        wait_for(lambda: bus.has(holes[2], "FOCUSED") and not bus.has(holes[0], "FOCUSED"), "the arrows at hole 3")
        try:
            wait_for(lambda: (bus.pump(), heard[-3:] == ["穴1 M5(SUS)", "穴2 M5(SUS)", "穴3 M5(SUS)"])[1],
                     "the screen reader to hear holes 1, 2 and 3")
        except Failure:
            print("heard:", heard)
            raise
        extents = holes[2].queryComponent().getExtents(0)
        frame = hole_map.queryComponent().getExtents(0)
        check(frame.x <= extents.x and extents.x + extents.width <= frame.x + frame.width and
              frame.y <= extents.y and extents.y + extents.height <= frame.y + frame.height,
              "hole 3 lies inside the map on the screen")
        print("ok: the arrow keys walk the holes of the map and the bus announces each")
        map_rows(s, bus, holes)
        s.keys("Return")
        x3_field = edit(ENTRY, "穴3 Ｘ軸")
        wait_for(lambda: bus.has(x3_field, "FOCUSED"), "Return to go to hole 3's X field")
        print("ok: Return on a hole of the map goes to its X field")
        s.activate(MAP_TITLE)
        wait_for(lambda: bus.has(form4, "ACTIVE"), "the hole map active again")
        s.keys("alt+F4")
        bus.gone(MAP_TITLE)
        wait_for(lambda: bus.has(form1, "ACTIVE"), "the editing screen active after the map")

        def set_field(acc, text, inner=False):
            bus.focus(acc)
            s.keys("ctrl+a")
            s.type_text(text)
            read = (lambda: bus.inner_text(acc)) if inner else (lambda: bus.text(acc))
            wait_for(lambda: read() == text, f"'{text}' typed into '{acc.name}'")

        # Edit a tool, a position and a chamfer, update with Return, save.
        set_field(tool1, "M4(SS)", inner=True)
        check(bus.description(tool1) == "M4(SS)", "the typed tool reaches the bus as the selector's value")
        set_field(x1, "12.5")
        set_field(edit(COMBO, "穴2 面取り"), "OFF", inner=True)
        bus.focus(update)
        s.keys("Return")
        # Keys are handled in order: once Tab has moved the focus on, Return has been handled.
        s.keys("Tab")
        wait_for(lambda: not bus.has(update, "FOCUSED"), "the update handled before the save")
        press_save()
        saved = read_lines(target)
        expected = read_lines(sample)
        for slot, value in ((4, b"7"), (24, b"12500"), (145, b"0")):
            expected[slot] = expected[slot].split(b",", 1)[0] + b"," + value
        if saved != expected:
            print([(i, a, b) for i, (a, b) in enumerate(zip(saved, expected)) if a != b])
        check(saved == expected, "edits of tool, X and chamfer saved as codes and thousandths, all else unchanged")
        after_edit = file_bytes(target)

        # A number field that is not a number is refused: message, record and file unchanged.
        set_field(x1, "abc")
        set_field(edit(ENTRY, "穴2 Ｘ軸"), "99")
        bus.focus(update)
        s.keys("Return")

        box = wait_for(bus.message_box, "the refusal's message box")
        labels = []
        stack = [box]
        while stack:
            acc = stack.pop()
            labels.append(acc.name or "")
            stack.extend(acc.getChildAtIndex(i) for i in range(acc.childCount))
        check(any("穴1 の Ｘ軸" in t for t in labels), "the refusal names the field: " + " / ".join(t for t in labels if t))
        s.keys("Return")
        wait_for(lambda: bus.message_box() is None, "the message box to close")
        press_save()
        check(file_bytes(target) == after_edit, "refused update leaves the record and the file unchanged")

        # Switching to another window of the program and back refills the editing screen.
        x3 = edit(ENTRY, "穴3 Ｘ軸")
        stored_x3 = bus.text(x3)
        set_field(x3, "77")
        bus.press(edit(BUTTON, "① ファイル選択"))
        bus.window(SELECT_TITLE)
        wait_for(lambda: bus.has(form2, "ACTIVE"), "the file selection screen active")
        s.activate(EDIT_TITLE)
        wait_for(lambda: bus.text(x3) == stored_x3, "the editing screen refilled from the record")
        bus.press(update)
        press_save()
        check(file_bytes(target) == after_edit,
              "coming back from the file selection screen refills the fields from the record")

        # Escape in the open drive list closes only the list; the next closes
        # the file selection screen like its close box.
        s.activate(SELECT_TITLE)
        wait_for(lambda: bus.has(form2, "ACTIVE"), "the file selection screen active")
        drives = bus.control(form2, COMBO, "ドライブ")
        bus.focus(drives)
        s.keys("alt+Down")
        wait_for(lambda: bus.has(drives, "EXPANDED"), "the drive list dropped down")
        s.keys("Escape")
        wait_for(lambda: not bus.has(drives, "EXPANDED"), "the drive list closed")
        check(bus.has(form2, "SHOWING") and bus.has(drives, "FOCUSED"),
              "Escape in the open drive list closes only the list")
        s.keys("Escape")
        bus.gone(SELECT_TITLE)
        print("ok: Escape closes the file selection screen")

        # Switching to another application and back does not refill.
        s.activate(EDIT_TITLE)
        wait_for(lambda: bus.has(form1, "ACTIVE"), "the editing screen active")
        set_field(x3, "77")
        other = subprocess.Popen(["xmessage", "-name", "other", "-title", "other", "another application"],
                                 env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        s.procs.append(other)
        s.activate("other")
        wait_for(lambda: not bus.has(form1, "ACTIVE"), "the other application active")
        s.activate(EDIT_TITLE)
        wait_for(lambda: bus.has(form1, "ACTIVE"), "the editing screen active again")
        bus.press(update)
        before = os.stat(target).st_ino
        s.keys("ctrl+s")
        wait_for(lambda: os.stat(target).st_ino != before, "the save by Ctrl+S")
        check(value_of(target, 26) == b"77000",
              "coming back from another application keeps the typed entry; Ctrl+S saves it")
        other.terminate()

        # The help screen from the keyboard: the help icon is a button; Space presses it.
        icon = edit(BUTTON, "ヘルプ")
        bus.focus(icon)
        s.keys("space")
        form3 = bus.window(HELP_TITLE)
        wait_for(lambda: bus.has(form3, "ACTIVE"), "the help screen active")

        def help_control(role, name):
            return bus.control(form3, role, name)

        def shown_caption(picture_name):
            pictures = [a for a in bus.controls(form3).get((IMAGE, picture_name), []) if bus.has(a, "SHOWING")]
            return bus.description(pictures[0]) if len(pictures) == 1 else None

        def drawing_shown():
            return [bus.description(a)[:6] for a in bus.controls(form3).get((IMAGE, "機械の図面"), [])
                    if bus.has(a, "SHOWING")]

        check(shown_caption("ＰＣ操作の手順の図") == "手　順" and shown_caption("機械操作の手順の図") == "タッピングマシン",
              "the help screen opens at step 0 of both guides")
        pc_next = help_control(BUTTON, "ＰＣ操作 次の手順")
        bus.focus(pc_next)
        s.keys("Return", "Return", "space")
        wait_for(lambda: shown_caption("ＰＣ操作の手順の図") == "③ USBメモリ選択", "PC step 3")
        print("ok: Return and Space on the left up arrow page the PC guide to step 3")
        shot = s.grab()
        origin = s.origin(s.x_window(HELP_TITLE))
        pcs = [flatten(os.path.join(resources, "guide", f"pc-{i:02d}.png")) for i in range(12)]
        lefts = {2: 1350, 3: 1365, 4: 1350, 5: 1365, 6: 1365}
        distances = [region_distance(shot, origin, (lefts.get(i, PC_PICTURE[0]), PC_PICTURE[1]), p)
                     for i, p in enumerate(pcs)]
        check(min(range(12), key=lambda i: distances[i]) == 3, "the picture of PC step 3 is on the screen")
        bus.press(help_control(BUTTON, "ＰＣ操作 前の手順"))
        wait_for(lambda: shown_caption("ＰＣ操作の手順の図") == "② 選択画面表示", "PC step 2")
        machine_next = help_control(BUTTON, "機械操作 次の手順")
        for _ in range(9):
            bus.press(machine_next)
        check(shown_caption("機械操作の手順の図") == "⑦ 運転開始", "nine presses of the right up arrow show machine step 7")
        check(shown_caption("ＰＣ操作の手順の図") == "② 選択画面表示", "paging the machine guide leaves the PC guide")
        bus.press(help_control(BUTTON, "機械操作 前の手順"))
        wait_for(lambda: shown_caption("機械操作の手順の図") == "⑥ 運転画面表示", "machine step 6")
        print("ok: the right down arrow goes back to machine step 6")
        check(drawing_shown() == ["作業領域なし"], "the plain drawing is shown first")
        s.keys("F2")
        wait_for(lambda: drawing_shown() == ["作業領域を表"], "the working area shown")
        print("ok: F2 shows the working area")
        s.keys("F2")
        wait_for(lambda: drawing_shown() == ["作業領域なし"], "the plain drawing again")
        print("ok: a second F2 shows the plain drawing again")

        # "戻る" refills the editing screen: an entry not taken in is replaced.
        back = help_control(BUTTON, "戻る")
        bus.focus(back)
        s.keys("Return")
        bus.gone(HELP_TITLE)
        x4 = edit(ENTRY, "穴4 Ｘ軸")
        stored_x4 = bus.text(x4)
        wait_for(lambda: bus.has(form1, "ACTIVE"), "the editing screen active")
        set_field(x4, "55")
        bus.press(icon)
        bus.window(HELP_TITLE)
        wait_for(lambda: bus.has(form3, "ACTIVE"), "the help screen active")
        s.keys("Escape")
        bus.gone(HELP_TITLE)
        print("ok: Escape closes the help screen")
        bus.press(icon)
        bus.window(HELP_TITLE)
        bus.press(back)
        bus.gone(HELP_TITLE)
        wait_for(lambda: bus.text(x4) == stored_x4, "戻る refilling the editing screen")
        before = file_bytes(target)
        bus.press(update)
        press_save()
        check(file_bytes(target) == before, "戻る refills the editing screen from the record")

        # Exit ends the program at once.
        exit_button = edit(BUTTON, "終了")
        wait_for(lambda: bus.has(form1, "ACTIVE"), "the editing screen active")
        bus.focus(exit_button)
        s.keys("Return")
        try:
            rc = app.wait(10)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end on 終　　了")
        check(rc == 0, "終　　了 ends the program")

        # A path on the command line, as a file manager's "open with" gives it,
        # opens the file at start; a save writes it back unchanged.
        shutil.copyfile(sample, target)
        app = subprocess.Popen([program, os.path.join("運転データ", "sample.csv")], cwd=work, env=s.env)
        s.procs.append(app)
        bus = Bus(app.pid)
        form1 = bus.window(EDIT_TITLE)
        path_box = bus.control(form1, ENTRY, "編集中ファイル")
        wait_for(lambda: bus.text(path_box) == target, "the path named on the command line shown")
        save = bus.control(form1, BUTTON, "③ ファイル保存")
        press_save()
        check(file_bytes(target) == original, "a file named on the command line opens at start and saves back unchanged")
        import_window_rows(s, bus, form1, work)
        press_save()
        check(file_bytes(target) == original, "the import window left with キャンセル changes nothing")

        # What a screen reader itself says: Orca's log of what it speaks as the focus enters a field.
        if shutil.which("orca"):
            # Orca writes its log line by line only to a terminal: it gets one.
            import pty
            import threading
            master, slave = pty.openpty()
            orca = subprocess.Popen(["orca", "--replace", "--debug-file", "/dev/stdout", "-u", os.path.join(work, "orca")],
                                    env=s.env, stdout=slave, stderr=subprocess.DEVNULL)
            os.close(slave)
            s.procs.append(orca)
            log = []

            def read_log():
                while True:
                    try:
                        chunk = os.read(master, 65536)
                    except OSError:
                        return
                    if not chunk:
                        return
                    log.append(chunk)
            threading.Thread(target=read_log, daemon=True).start()
            # "SPEECH OUTPUT: 'text.'" and, without a speech server, the voice settings after it.
            spoken = lambda: re.findall(r"SPEECH OUTPUT: '(.*)'(?:\{.*\})?\r?$", b"".join(log).decode("utf-8", "replace"),
                                        re.M)
            wait_for(lambda: "Screen reader on." in spoken(), "Orca to start", timeout=60)
            s.activate(EDIT_TITLE)
            elsewhere = bus.control(form1, ENTRY, "編集中ファイル")
            for name in ("穴1 Ｘ軸", "タイトル"):
                field = bus.control(form1, ENTRY, name)
                value = bus.text(field)

                def said():
                    lines = spoken()
                    return [lines[i + 1] for i in range(len(lines) - 1) if lines[i].startswith(name + " ")]
                # A slow machine (the sanitizer build) may bring Orca's attention
                # after the focus moved: the focus comes again, a few times.
                for attempt in range(4):
                    bus.focus(elsewhere)
                    bus.focus(field)
                    try:
                        wait_for(said, f"Orca to speak '{name}'")
                        break
                    except Failure:
                        if attempt == 3:
                            raise
                check(said()[-1].rstrip(".") == value, f"Orca speaks '{name}' as '{said()[-1]}' for '{value}'")
            orca.terminate()
            orca.wait(10)
        else:
            print("note: orca is not installed; what a screen reader itself speaks was not checked")
        bus.press(bus.control(form1, BUTTON, "終了"))
        app.wait(10)

        # A path that cannot be read: its message first, then the no-file state.
        app = subprocess.Popen([program, os.path.join(work, "missing.csv")], cwd=work, env=s.env)
        s.procs.append(app)
        bus = Bus(app.pid)
        box = wait_for(bus.message_box, "the message of the missing file")
        wait_for(lambda: bus.has(box, "ACTIVE"), "the message active")
        s.keys("Return")  # OK
        wait_for(lambda: not bus.has(box, "SHOWING"), "the message answered")
        form1 = bus.window(EDIT_TITLE)
        save = bus.control(form1, BUTTON, "③ ファイル保存")
        wait_for(lambda: not bus.has(save, "ENABLED"), "the no-file state")
        check(app.poll() is None and not os.path.exists(os.path.join(work, "missing.csv")),
              "after the message the program runs in the no-file state and created nothing")
        bus.press(bus.control(form1, BUTTON, "終了"))
        app.wait(10)
        print(f"session time: {time.monotonic() - started:.1f} s", flush=True)
        return 0
    except Skip as skip:
        print(f"SKIP: {skip}; the end-to-end session did not run")
        return SKIP
    except Failure as failure:
        print(f"FAIL: {failure}", flush=True)
        return 1
    except Exception as error:  # a bus call that failed: the program is not as the bus should show it
        import traceback
        traceback.print_exc()
        print(f"FAIL: {type(error).__name__}: {error}", flush=True)
        return 1
    finally:
        s.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
