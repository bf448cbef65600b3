#!/usr/bin/python3
"""Drives the real program on a medium that stalls (tests/tools/stallfs_rw.py)
and measures what the operator meets: how long the window does not answer,
when the progress box shows, which message comes, what the file holds.
Started by scripts/stall_trials.sh (root, FUSE, Xvfb); not part of the test suite.

Usage: stall_trials.py LABEL PROGRAM SAMPLE_CSV WORKDIR [TRIAL...]
Prints one JSON object per trial (prefixed "RESULT ").

How the window's answering is measured: a thread asks the program's root
object on the accessibility bus for a property (org.freedesktop.DBus.Properties
.Get of org.a11y.atspi.Accessible.ChildCount) every 50 ms and waits up to 60 s
for each answer. Qt answers these on the window's thread, so a call that waits
long means the window's thread did nothing else (no repaint, no input) for
that long. "longest silence" is the longest such wait within the trial.
Windows coming and going are seen from the X server (xdotool search --pid
every 50 ms), which answers whether the program does or not."""

import json
import os
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'e2e'))
import e2e_session as e2e  # noqa: E402

EDIT_TITLE = e2e.EDIT_TITLE
ACTIVITIES = ('保存しています…', 'USBメモリから読み込んでいます…')
BUTTON, ENTRY = e2e.BUTTON, e2e.ENTRY


class Monitor(threading.Thread):
    """The bus probe and the X window list, timestamped."""

    def __init__(self, env, pid):
        super().__init__(daemon=True)
        self.env, self.pid = env, pid
        self.calls = []  # (start, end) of every answered bus probe
        self.pending_since = None
        self.windows = {}  # X window id -> [first seen, last seen]
        self.sizes = {}  # X window id -> its size when first seen
        self.stop_flag = False
        self.address = None

    def bus_name(self):
        from gi.repository import Gio, GLib
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        address = session.call_sync('org.a11y.Bus', '/org/a11y/bus', 'org.a11y.Bus', 'GetAddress', None,
                                    GLib.VariantType('(s)'), 0, 5000, None).unpack()[0]
        conn = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        children = conn.call_sync('org.a11y.atspi.Registry', '/org/a11y/atspi/accessible/root',
                                  'org.a11y.atspi.Accessible', 'GetChildren', None, None, 0, 5000, None).unpack()[0]
        for name, _ in children:
            pid = conn.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                                 'GetConnectionUnixProcessID', GLib.Variant('(s)', (name,)), None, 0, 5000,
                                 None).unpack()[0]
            if pid == self.pid:
                return conn, name
        return conn, None

    def run(self):
        from gi.repository import GLib
        conn, name = None, None
        xlast = 0
        while not self.stop_flag:
            now = time.monotonic()
            if now - xlast >= 0.05:
                xlast = now
                r = subprocess.run(['xdotool', 'search', '--onlyvisible', '--pid', str(self.pid)], env=self.env,
                                   capture_output=True, text=True)
                for w in r.stdout.split():
                    if w not in self.windows:
                        g = subprocess.run(['xdotool', 'getwindowgeometry', w], env=self.env, capture_output=True,
                                           text=True).stdout.split()
                        self.sizes[w] = g[-1] if g else '?'
                    seen = self.windows.setdefault(w, [now, now])
                    seen[1] = now
            if name is None:
                try:
                    conn, name = self.bus_name()
                except Exception:
                    name = None
                if name is None:
                    time.sleep(0.1)
                    continue
            start = time.monotonic()
            self.pending_since = start
            try:
                conn.call_sync(name, '/org/a11y/atspi/accessible/root', 'org.freedesktop.DBus.Properties', 'Get',
                               GLib.Variant('(ss)', ('org.a11y.atspi.Accessible', 'ChildCount')), None, 0, 300000,
                               None)
            except Exception:
                pass
            self.pending_since = None
            self.calls.append((start, time.monotonic()))
            time.sleep(0.05)

    def silence(self, t0, t1):
        """The longest bus wait that overlaps [t0, t1], cut to it."""
        longest = 0.0
        for s, e in self.calls:
            if e >= t0 and s <= t1:
                longest = max(longest, min(e, t1) - max(s, t0))
        if self.pending_since is not None and self.pending_since <= t1:
            longest = max(longest, min(time.monotonic(), t1) - max(self.pending_since, t0))
        return round(longest, 2)

    def silences(self, t0, longer_than=1.0):
        """Every bus wait longer than longer_than since t0: (start, length), relative to t0."""
        found = [(round(s - t0, 1), round(e - s, 1)) for s, e in self.calls if s >= t0 and e - s > longer_than]
        if self.pending_since is not None and time.monotonic() - self.pending_since > longer_than:
            found.append((round(self.pending_since - t0, 1), 'still waiting'))
        return found

    def windows_since(self, t0):
        """X windows that appeared after t0: [(appeared, gone or None)], relative to t0."""
        now = time.monotonic()
        out = []
        for w, (first, last) in sorted(self.windows.items(), key=lambda kv: kv[1][0]):
            if first > t0:
                out.append((self.sizes.get(w), round(first - t0, 2), None if now - last < 0.3 else round(last - t0, 2)))
        return out


class Trials:
    def __init__(self, label, program, sample, work):
        self.label, self.program, self.sample = label, os.path.abspath(program), os.path.abspath(sample)
        self.work = work
        self.session = e2e.Session(self.program, work)
        self.app = None
        self.fs = None

    # --- the instrument ---
    def mount(self, name, files):
        base = os.path.join(self.work, name)
        shutil.rmtree(base, ignore_errors=True)
        self.back, self.mnt, self.ctl = (os.path.join(base, d) for d in ('back', 'mnt', 'ctl'))
        for d in (self.back, self.mnt, self.ctl):
            os.makedirs(d)
        for target, content in files.items():
            with open(os.path.join(self.back, target), 'wb') as f:
                f.write(content)
        self.fslog = os.path.join(base, 'fs.log')
        self.fs = subprocess.Popen(['/usr/bin/python3', os.path.join(HERE, 'stallfs_rw.py'), self.mnt, self.back,
                                    self.ctl, self.fslog], stdout=subprocess.PIPE, text=True)
        if 'mounted' not in self.fs.stdout.readline():
            raise e2e.Failure('the instrument did not mount')

    def unmount(self):
        self.medium_answers()
        time.sleep(0.3)
        subprocess.run(['umount', '-l', self.mnt])
        try:
            self.fs.wait(5)
        except subprocess.TimeoutExpired:
            self.fs.kill()

    def medium_answers(self):
        """The medium answers again: held requests are carried out and no new one is held."""
        for f in os.listdir(self.ctl):
            if f not in ('direct_io', 'honour_interrupt'):
                os.unlink(os.path.join(self.ctl, f))
        touch(os.path.join(self.ctl, 'release'))

    def control(self, kind, text):
        with open(os.path.join(self.ctl, kind), 'w') as f:
            f.write(text + '\n')

    # --- the program ---
    def start(self, args=(), cwd=None):
        self.app = subprocess.Popen([self.program, *args], cwd=cwd or self.work, env=self.session.env)
        self.bus = e2e.Bus(self.app.pid)
        self.form1 = self.bus.window(EDIT_TITLE)
        self.monitor = Monitor(self.session.env, self.app.pid)
        self.monitor.start()
        e2e.wait_for(lambda: self.monitor.calls, 'the bus probe answering')

    def stop(self):
        if self.app and self.app.poll() is None:
            self.app.kill()
            try:
                self.app.wait(2)
            except subprocess.TimeoutExpired:
                pass
        if getattr(self, 'monitor', None):
            self.monitor.stop_flag = True

    def centre(self, acc):
        x, y, w, h = acc.queryComponent().getExtents(0)
        return x + w // 2, y + h // 2

    def click(self, acc_or_point):
        x, y = acc_or_point if isinstance(acc_or_point, tuple) else self.centre(acc_or_point)
        self.session.xdo('mousemove', '--sync', str(x), str(y), 'click', '1')

    def edit_control(self, role, name):
        return self.bus.control(self.form1, role, name)

    def set_x1(self, text):
        x1 = self.edit_control(ENTRY, '穴1 Ｘ軸')
        self.click(x1)
        self.session.keys('ctrl+a')
        self.session.type_text(text)
        e2e.wait_for(lambda: self.bus.text(x1) == text, 'X1 typed')
        self.click(self.edit_control(BUTTON, '② 更新'))
        time.sleep(0.3)

    def dialogs(self):
        """Names and label texts of the program's showing dialogs; None while the bus does not answer."""
        try:
            app = self.bus.find_app()
            app.clearCache()
            found = []
            for i in range(app.childCount):
                w = app.getChildAtIndex(i)
                if w is None or w.getRole() not in (self.bus.at.ROLE_DIALOG, self.bus.at.ROLE_ALERT):
                    continue
                if not self.bus.has(w, 'SHOWING'):
                    continue
                texts, stack = [], [w]
                while stack:
                    acc = stack.pop()
                    if acc.name:
                        texts.append(acc.name)
                    stack.extend(acc.getChildAtIndex(k) for k in range(acc.childCount))
                found.append((w.name, texts))
            return found
        except Exception:
            return None

    def wait_message(self, timeout=60):
        """Waits for a message box (a dialog that is not the progress box); its text and when it came."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            for name, texts in self.dialogs() or []:
                if name not in ACTIVITIES:
                    return time.monotonic(), ' / '.join(t for t in texts if t not in ('OK', 'はい', 'いいえ'))
            time.sleep(0.05)
        return None, None

    def answer_message(self, button='OK'):
        """Clicks a button of the message box that shows."""
        app = self.bus.find_app()
        app.clearCache()
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            if w is None or w.name in ACTIVITIES or not self.bus.has(w, 'SHOWING'):
                continue
            stack = [w]
            while stack:
                acc = stack.pop()
                if acc.getRole() == self.bus.at.ROLE_PUSH_BUTTON and acc.name == button:
                    self.click(acc)
                    stack = []
                    break
                stack.extend(acc.getChildAtIndex(k) for k in range(acc.childCount))
        def closed():
            d = self.dialogs()
            return d is not None and not [x for x in d if x[0] not in ACTIVITIES]
        e2e.wait_for(closed, 'the message answered')

    def progress_box_seen(self):
        return any(name in ACTIVITIES for name, _ in self.dialogs() or [])

    def x1_in(self, path):
        with open(path, 'rb') as f:
            return f.read().split(b'\r\n')[24].split(b',', 1)[1].decode()

    def timed_action(self, press, wait_result=True, timeout=60):
        """Presses, then waits for the outcome: the message (or None), with the figures of the wait."""
        t0 = time.monotonic()
        press()
        box_at = None
        msg_at, msg = None, None
        end = t0 + timeout
        while time.monotonic() < end and wait_result:
            d = self.dialogs()
            if d is not None:
                if box_at is None and any(n in ACTIVITIES for n, _ in d):
                    box_at = time.monotonic() - t0
                others = [(n, t) for n, t in d if n not in ACTIVITIES]
                if others:
                    msg_at = time.monotonic() - t0
                    msg = ' / '.join(x for x in others[0][1] if x not in ('OK', 'はい', 'いいえ'))
                    break
            time.sleep(0.05)
        return {'t0': t0, 'box_seen_on_bus_s': round(box_at, 2) if box_at is not None else None,
                'message_s': round(msg_at, 2) if msg_at is not None else None, 'message': msg}

    def figures(self, r, t1=None):
        t1 = t1 or time.monotonic()
        time.sleep(0.4)  # the X list catches up with the last window
        r['longest_silence_s'] = self.monitor.silence(r['t0'], t1)
        r['new_x_windows'] = self.monitor.windows_since(r['t0'])
        del r['t0']
        return r

    def files_left(self):
        return sorted(f for f in os.listdir(self.back))

    # --- the trials ---
    def trial_a(self, way):
        """A save whose write to the data file is answered 20 s late, then an edit and a second save."""
        sample = open(self.sample, 'rb').read()
        self.mount('a-' + way, {'data.csv': sample})
        if way == 'inplace':  # a second link elsewhere on the medium makes both programs rewrite in place
            os.link(os.path.join(self.back, 'data.csv'), os.path.join(self.back, '..', 'link.csv'))
        data = os.path.join(self.back, 'data.csv')
        original = self.x1_in(data)
        out = {'trial': 'a-' + way, 'original_x1': original}
        try:
            self.start([os.path.join(self.mnt, 'data.csv')])
            save = self.edit_control(BUTTON, '③ ファイル保存')
            self.set_x1('11.1')
            kind = {'inplace': 'write@data.csv', 'rename': 'write', 'rename-late': 'rename'}[way]
            self.control(kind, 'late 20 once')
            t_first = time.monotonic()
            first = self.timed_action(lambda: self.click(save))
            out['first_save'] = self.figures(first)
            self.answer_message()
            self.set_x1('22.2')
            second = self.timed_action(lambda: self.click(save))
            out['second_save'] = self.figures(second)
            out['second_save']['at_s'] = round(time.monotonic() - t_first, 1)
            if second['message']:
                self.answer_message()
            out['x1_after_second_save'] = self.x1_in(data)
            # Past the late answer and whatever the first save's worker does after it.
            while time.monotonic() - t_first < 27:
                time.sleep(0.2)
            out['x1_after_late_answer'] = self.x1_in(data)
            third = self.timed_action(lambda: self.click(save))
            out['third_save_27s'] = self.figures(third)
            if third['message']:
                self.answer_message('いいえ' if '上書き' in third['message'] else 'OK')
            time.sleep(0.5)
            out['x1_after_third_save'] = self.x1_in(data)
            out['files'] = self.files_left()
            out['bus_silences_over_1s'] = self.monitor.silences(t_first)
        finally:
            self.stop()
            self.unmount()
        return out

    def open_through_selection(self, name):
        """Opens mnt/NAME with ① ファイル選択 and 開   く; returns the press for 開   く."""
        self.click(self.edit_control(BUTTON, '① ファイル選択'))
        form2 = self.bus.window(e2e.SELECT_TITLE)
        files = self.bus.control(form2, 'list', '運転データファイル')
        e2e.wait_for(lambda: files.childCount > 0, 'the files listed')
        for c in self.bus.children(files):
            if (self.bus.text(c) or c.name) == name:
                self.click(c)
        e2e.wait_for(lambda: [self.bus.text(c) or c.name for c in self.bus.children(files)
                              if self.bus.has(c, 'SELECTED')] == [name], name + ' selected')
        opener = self.bus.control(form2, BUTTON, '開く')
        return lambda: self.click(opener)

    def trial_b_read(self):
        """A read whose first READ never answers (released after the outcome)."""
        self.mount('b-read', {'data.csv': open(self.sample, 'rb').read()})
        out = {'trial': 'b-read-hang'}
        try:
            self.start(cwd=self.mnt)
            press = self.open_through_selection('data.csv')
            self.control('read', 'hang')
            r = self.timed_action(press)
            out.update(self.figures(r))
            self.answer_message()
            # Opening it again while the medium still holds the first read.
            again = self.timed_action(press, timeout=30)
            out['open_again'] = self.figures(again)
            self.medium_answers()
        finally:
            self.stop()
            self.unmount()
        return out

    def trial_b_save(self):
        """A save whose write never answers (released after the outcome)."""
        self.mount('b-save', {'data.csv': open(self.sample, 'rb').read()})
        out = {'trial': 'b-save-hang'}
        try:
            self.start([os.path.join(self.mnt, 'data.csv')])
            self.control('write', 'hang')
            r = self.timed_action(lambda: self.click(self.edit_control(BUTTON, '③ ファイル保存')))
            out.update(self.figures(r))
            self.medium_answers()
            time.sleep(1)
            out['files_after_release'] = self.files_left()
        finally:
            self.stop()
            self.unmount()
        return out

    def trial_c(self):
        """A 3.7 MB file on a medium that answers every READ 3 s after the previous one."""
        big = (open(self.sample, 'rb').read() * 4000)[:3_700_000]
        self.mount('c-slow', {'big.csv': big})
        out = {'trial': 'c-slow-read', 'size': len(big)}
        try:
            self.start(cwd=self.mnt)
            press = self.open_through_selection('big.csv')
            self.control('read', 'slow 3')
            t0 = time.monotonic()
            r = self.timed_action(press, timeout=200)
            out.update(self.figures(r))
            out['bus_silences_over_1s'] = self.monitor.silences(t0)
            out['shown_file'] = self.bus.text(self.edit_control(ENTRY, '編集中ファイル'))
            out['reads_answered'] = sum(1 for line in open(self.fslog) if ' read ' in line and 'late-ok' in line)
        finally:
            self.stop()
            self.unmount()
        return out

    def save_pdf(self, path):
        self.session.keys('F2')
        form4 = self.bus.window('穴位置図')
        button = self.bus.control(form4, BUTTON, 'PDF保存')
        self.click(button)
        e2e.wait_for(lambda: [d for d in self.dialogs() or [] if d[0] not in ACTIVITIES], 'the file dialog')
        time.sleep(0.5)
        self.session.keys('ctrl+a')
        self.session.type_text(path)
        time.sleep(0.3)
        return lambda: self.session.keys('Return')

    def trial_d(self, how):
        """The hole map's PDF into a folder on the instrument: full disk (ENOSPC on write) or a write that
        hangs; or into a tiny tmpfs that is full."""
        self.mount('d-' + how, {})
        if how == 'tmpfs':
            subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=64k', 'tiny', self.back], check=True)
            with open(os.path.join(self.back, 'filler'), 'wb') as f:
                try:
                    f.write(b'x' * 65536)
                except OSError:
                    pass
        src = os.path.join(self.work, 'd-data.csv')
        shutil.copyfile(self.sample, src)
        out = {'trial': 'd-pdf-' + how}
        try:
            self.start([src])
            press = self.save_pdf(os.path.join(self.back if how == 'tmpfs' else self.mnt, 'sheet.pdf'))
            if how != 'tmpfs':
                self.control('write', 'enospc' if how == 'full' else 'hang')
            # The file dialog is itself a dialog: the outcome is the next one after it closes.
            t0 = time.monotonic()
            press()
            e2e.wait_for(lambda: (self.dialogs() is None) or not any(
                'PDF' in n for n, _ in self.dialogs() or []), 'the file dialog to close', timeout=60)
            r = self.timed_action(lambda: None, timeout=60)
            r['message_s'] = round(time.monotonic() - t0, 2) if r['message'] else None
            r['t0'] = t0
            out.update(self.figures(r))
            self.medium_answers()
            time.sleep(1)
            out['files'] = [(f, os.path.getsize(os.path.join(self.back, f))) for f in self.files_left()]
        finally:
            self.stop()
            self.unmount()
            if how == 'tmpfs':
                subprocess.run(['umount', self.back])
        return out

    def trial_e(self):
        """Ending the program while a save's write hangs: the operator gives up waiting
        (中止 where there is one, else the message after the limit) and presses 終　　了."""
        self.mount('e-end', {'data.csv': open(self.sample, 'rb').read()})
        out = {'trial': 'e-end-during-stall'}
        data = os.path.join(self.mnt, 'data.csv')
        try:
            self.start([data])
            pid = self.app.pid
            end_button = self.edit_control(BUTTON, '終了')
            self.control('write', 'hang')
            t0 = time.monotonic()
            self.click(self.edit_control(BUTTON, '③ ファイル保存'))
            time.sleep(2)
            out['tmp_during_stall'] = [f for f in self.files_left() if f.endswith('.tmp')]
            if self.progress_box_seen():
                cancel = None
                app = self.bus.find_app()
                for i in range(app.childCount):
                    w = app.getChildAtIndex(i)
                    if w is not None and w.name in ACTIVITIES:
                        stack = [w]
                        while stack:
                            acc = stack.pop()
                            if acc.getRole() == self.bus.at.ROLE_PUSH_BUTTON and acc.name == '中止':
                                cancel = acc
                            stack.extend(acc.getChildAtIndex(k) for k in range(acc.childCount))
                self.click(cancel)
                out['gave_up_with'] = '中止'
            else:
                out['gave_up_with'] = 'the limit'
            when, text = self.wait_message(timeout=30)
            out['message'] = text
            out['message_s'] = round(when - t0, 2) if when else None
            self.answer_message()
            self.click(end_button)
            t_end = time.monotonic()
            states = []
            while time.monotonic() - t_end < 6:
                windows = self.session.xdo('search', '--onlyvisible', '--pid', str(pid), check_rc=False).split()
                states.append((round(time.monotonic() - t_end, 1), proc_state(pid), len(windows)))
                time.sleep(0.25)
            out['after_end_button (s, state, windows shown)'] = compact(states)
            if proc_state(pid) not in (None, 'Z'):
                self.app.terminate()
                t_term = time.monotonic()
                states = []
                while time.monotonic() - t_term < 4:
                    states.append((round(time.monotonic() - t_term, 1), proc_state(pid), None))
                    time.sleep(0.25)
                out['after_sigterm'] = compact(states)
            self.medium_answers()
            t_rel = time.monotonic()
            try:
                self.app.wait(10)
                out['reaped_after_release_s'] = round(time.monotonic() - t_rel, 2)
            except subprocess.TimeoutExpired:
                out['reaped_after_release_s'] = None
            time.sleep(1)
            out['tmp_after_release'] = [f for f in self.files_left() if f.endswith('.tmp')]
            self.stop()
            # The next save into that folder, with the medium answering.
            self.start([data])
            self.click(self.edit_control(BUTTON, '③ ファイル保存'))
            time.sleep(2)
            out['next_save_message'] = self.wait_message(timeout=1)[1]
            out['tmp_after_next_save'] = [f for f in self.files_left() if f.endswith('.tmp')]
        finally:
            self.stop()
            self.unmount()
        return out


def proc_state(pid):
    try:
        with open(f'/proc/{pid}/status') as f:
            for line in f:
                if line.startswith('State:'):
                    return line.split()[1]
    except OSError:
        return None


def compact(states):
    """Only the moments where something changed."""
    out, last = [], None
    for t, *rest in states:
        if rest != last:
            out.append((t, *rest))
            last = rest
    return out


def touch(path):
    open(path, 'w').close()


def main():
    label, program, sample, work = sys.argv[1:5]
    wanted = sys.argv[5:] or ['a-inplace', 'a-rename', 'a-rename-late', 'b-read', 'b-save', 'c', 'd-full', 'd-hang', 'd-tmpfs', 'e']
    os.makedirs(work, exist_ok=True)
    t = Trials(label, program, sample, work)
    if not t.session.start_x():
        print('no X server')
        return 1
    t.session.start_bus()
    runs = {'a-inplace': lambda: t.trial_a('inplace'), 'a-rename': lambda: t.trial_a('rename'),
            'b-read': t.trial_b_read, 'b-save': t.trial_b_save, 'c': t.trial_c,
            'a-rename-late': lambda: t.trial_a('rename-late'), 'd-full': lambda: t.trial_d('full'), 'd-hang': lambda: t.trial_d('hang'),
            'd-tmpfs': lambda: t.trial_d('tmpfs'), 'e': t.trial_e}
    try:
        for name in wanted:
            try:
                result = runs[name]()
            except Exception as error:  # one trial's failure is its result; the next one still runs
                import traceback
                traceback.print_exc()
                result = {'trial': name, 'error': f'{type(error).__name__}: {error}'}
            result['program'] = label
            print('RESULT ' + json.dumps(result, ensure_ascii=False), flush=True)
    finally:
        t.stop()
        t.session.stop()
    return 0


if __name__ == '__main__':
    sys.exit(main())
