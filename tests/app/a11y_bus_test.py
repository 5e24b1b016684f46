#!/usr/bin/python3
"""sentune as a screen reader sees it, from outside the program.

Starts a simulated type-1 sensor (qvzsim), an X server (Xvfb), the
accessibility bus of a desktop session (at-spi2-core) and sentune with /calibr
on them, then reads the program through the bus with pyatspi, as Orca does:
value boxes of the main window and of the channel W calibration dialog are
found by their captions and must give what they show as their text; a
changing value must announce itself with text-changed events.

Run inside a D-Bus session of its own:
    dbus-run-session -- a11y_bus_test.py --sentune S --qvzsim Q --e140 LIB
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

MAIN = 'Тестирование и настройка датчиков QVZ'
CALIBRATION = 'Параметры калибровки'
TIMEOUT = 60.0  # seconds; generous for a loaded machine

failures = []


def check(ok, what):
    print(('ok    ' if ok else 'FAIL  ') + what, flush=True)
    if not ok:
        failures.append(what)


def wait_for(get, timeout=TIMEOUT, step=0.2):
    """The first true value get() gives within the time-out, else None."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = get()
        except Exception:  # an object that went away while it was read
            value = None
        if value or time.monotonic() > deadline:
            return value
        time.sleep(step)


class Bench:
    """The processes of the run, ended in reverse order."""

    def __init__(self, args):
        self.args = args
        self.work = tempfile.mkdtemp(prefix='sentune-a11y-')
        self.procs = []

    def start(self, argv, **kw):
        log = open(os.path.join(self.work, os.path.basename(argv[0]) + '.log'), 'w')
        p = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL, **kw)
        self.procs.append(p)
        return p

    def x_server(self):
        read_end, write_end = os.pipe()
        self.start(['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1280x800x24',
                    '-nolisten', 'tcp'], pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as f:
            display = f.readline().strip()
        if not display:
            raise RuntimeError('Xvfb did not start')
        return ':' + display

    def sensor(self):
        link = os.path.join(self.work, 'ttyQVZ')
        self.start([self.args.qvzsim, '--no-stdin', '--link', link,
                    '--sensor', 'type=1,address=1,baud=57600'])
        if not wait_for(lambda: os.path.exists(link), 10):
            raise RuntimeError('qvzsim made no line')
        return link

    def sentune(self, link, display):
        exe = os.path.join(self.work, 'sentune')
        shutil.copy(self.args.sentune, exe)
        with open(os.path.join(self.work, 'sentune.ini'), 'w') as ini:
            ini.write('[SETTINGS]\nIdStr=rk.dll,1,57600,100,300\nDeviceId=1\n')
        env = dict(os.environ)
        env.update({
            'DISPLAY': display,
            'QT_QPA_PLATFORM': 'xcb',
            'QT_LINUX_ACCESSIBILITY_ALWAYS_ON': '1',
            'SENTUNE_LUSBAPI': self.args.e140,
            'SENTUNE_E140_AMPLITUDE': '1.0',
            'RK_COM1': link,
        })
        for n in range(2, 17):  # the other ports lead nowhere
            env['RK_COM%d' % n] = os.path.join(self.work, 'no-port')
        self.start([exe, '/calibr'], env=env, cwd=self.work)

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        for name in sorted(os.listdir(self.work)):
            if name.endswith('.log') and failures:
                with open(os.path.join(self.work, name)) as f:
                    print('--- %s\n%s' % (name, f.read()[-3000:]))
        shutil.rmtree(self.work, ignore_errors=True)


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def descendants(node):
    for child in children(node):
        yield child
        yield from descendants(child)


def text_of(node):
    """The Text interface's whole text, or None without that interface."""
    try:
        text = node.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, text.characterCount)


def window(pyatspi, name, with_child=None):
    """The shown window of sentune with this caption (and a child named so)."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name != 'sentune':
            continue
        for w in children(app):
            if w.name == name and w.getState().contains(pyatspi.STATE_SHOWING) and (
                    with_child is None or any(c.name == with_child for c in children(w))):
                return w
    return None


def box(w, caption):
    """The value box of window w that carries this caption as its name."""
    for node in descendants(w):
        if node.name == caption and text_of(node) is not None:
            return node
    return None


def value(w, caption):
    node = box(w, caption)
    return None if node is None else text_of(node)


def press(pyatspi, button):
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ('Press', 'press', 'click'):
            action.doAction(i)
            return
    action.doAction(0)


def count_text_changes(pyatspi, caption, seconds):
    """text-changed events of value boxes named caption within seconds."""
    from gi.repository import GLib
    seen = []

    def on_event(event):
        if event.source is not None and event.source.name == caption:
            seen.append(event.type)

    pyatspi.Registry.registerEventListener(on_event, 'object:text-changed')
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop())
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_event, 'object:text-changed')
    return seen


def run(bench):
    display = bench.x_server()
    bench.start(['/usr/libexec/at-spi-bus-launcher', '--launch-immediately'])
    link = bench.sensor()
    bench.sentune(link, display)

    import pyatspi  # after the bus launcher: it joins the accessibility bus

    main = wait_for(lambda: window(pyatspi, MAIN))
    check(main is not None, 'the main window is on the accessibility bus')
    if main is None:
        return

    # The link's boxes, read by caption, as soon as the sensor answers.
    check(wait_for(lambda: value(main, 'Порт') == 'COM1') is True, 'Порт reads COM1')
    check(value(main, 'Скорость') == '57600', 'Скорость reads 57600: %r' % value(main, 'Скорость'))
    check(value(main, 'Modbus - адрес') == '1',
          'Modbus - адрес reads 1: %r' % value(main, 'Modbus - адрес'))
    number = wait_for(lambda: re.fullmatch(r'\d+', value(main, 'Номер') or ''))
    check(number is not None, 'Номер reads a number: %r' % value(main, 'Номер'))
    gap = wait_for(lambda: re.fullmatch(r' *\d+\.\d\d', value(main, 'S') or ''))
    check(gap is not None, 'S reads the gap: %r' % value(main, 'S'))
    good = value(main, 'Успехов')
    check(good is not None and re.fullmatch(r'\d+', good) is not None,
          'Успехов reads a count: %r' % good)
    node = box(main, 'Порт')
    states = node.getState()
    check(node.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and
          states.contains(pyatspi.STATE_READ_ONLY) and not states.contains(pyatspi.STATE_EDITABLE),
          'a value box is read-only text: %s' % node.getRoleName())
    label = next((n for n in descendants(main) if n.name == 'Порт:'), None)
    check(label is not None and label.getRole() == pyatspi.ROLE_LABEL and text_of(label) is None,
          'its caption stays a label')

    # A value that changes tells the screen reader so.
    events = count_text_changes(pyatspi, 'Успехов', 3.0)
    check(len(events) >= 2, 'Успехов announces its new values: %d events' % len(events))

    # The channel W calibration, through the chooser.
    calibrate = next(n for n in descendants(main) if n.name == 'Калибровка...')
    wait_for(lambda: calibrate.getState().contains(pyatspi.STATE_ENABLED))
    press(pyatspi, calibrate)
    chooser = wait_for(lambda: window(pyatspi, CALIBRATION, with_child='Канал W'))
    check(chooser is not None, 'the calibration chooser opened')
    if chooser is None:
        return
    siblings = children(chooser)
    group = next(i for i, c in enumerate(siblings) if c.name == 'Канал W')
    channel_w = next(c for c in siblings[group + 1:] if c.name == 'Калибровка...')
    wait_for(lambda: channel_w.getState().contains(pyatspi.STATE_ENABLED))
    press(pyatspi, channel_w)
    dialog = wait_for(lambda: window(pyatspi, CALIBRATION, with_child='Интерполяция Kw(Us)'))
    check(dialog is not None, 'the channel W calibration opened')
    if dialog is None:
        return
    for caption, pattern in (('Зазор, мм', r'\d+\.\d{3}'), ('Напряжение Uw, мВ', r'-?\d+\.\d\d')):
        shown = wait_for(lambda: re.fullmatch(pattern, value(dialog, caption) or ''))
        check(shown is not None, '%s reads a reading: %r' % (caption, value(dialog, caption)))
    reference = wait_for(lambda: re.fullmatch(r'\d+\.\d', value(dialog, 'Эталонное в.п., мкм') or ''))
    check(reference is not None, 'Эталонное в.п., мкм reads the reference from the module: %r' %
          value(dialog, 'Эталонное в.п., мкм'))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--sentune', required=True)
    parser.add_argument('--qvzsim', required=True)
    parser.add_argument('--e140', required=True)
    args = parser.parse_args()
    for name in ('sentune', 'qvzsim', 'e140'):  # the programs run elsewhere
        setattr(args, name, os.path.abspath(getattr(args, name)))
    if 'DBUS_SESSION_BUS_ADDRESS' not in os.environ:
        sys.exit('run me inside dbus-run-session')
    bench = Bench(args)
    try:
        run(bench)
    except Exception as e:  # report, then clean up
        failures.append(repr(e))
        print('FAIL  ' + repr(e))
    finally:
        bench.stop()
    print('%d failures' % len(failures))
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
