#!/usr/bin/python3
"""Drives the real program from outside, as a screen reader would, over the
accessibility bus (AT-SPI): presses the read button, waits until the welcome text has
been read to its end, reads the activity log back, expands it, takes a screenshot and
closes the window with Esc. Then, in a second run, takes the only output device away
while the text is read, and ends the program with SIGTERM. In a third, reads a long
text at the fastest rate and, once the voice is in its second half, takes a picture of
the window: the word heard is marked, and the box has scrolled to it. Expects a
display, a session bus and a sound daemon (scripts/session.sh --x).

    drive_reader_atspi.py PROGRAM SCREENSHOT.png [READING.png]
"""
import os
import subprocess
import sys
import time

import pyatspi

EXPECTED_ENTRIES = ["播放,启用暂停", "开始播放,启用暂停", "停止,禁用暂停", "停止播放,禁用暂停"]


def wait_for(what, predicate, timeout=60.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.2)
    raise SystemExit(f"timed out waiting for {what}")


def find_application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def find(root, role, name=None):
    def match(node):
        return node.getRole() == role and (name is None or node.name == name)
    return pyatspi.utils.findDescendant(root, match, True)


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def press(button):
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            action.doAction(i)
            return
    action.doAction(0)


def main():
    program, screenshot = sys.argv[1], sys.argv[2]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    env.pop("QT_QPA_PLATFORM", None)
    proc = subprocess.Popen([program], env=env)
    try:
        app = wait_for("the program on the accessibility bus", lambda: find_application(proc.pid))
        read = wait_for("the read button", lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "阅读"))
        log = wait_for("the activity log", lambda: find(app, pyatspi.ROLE_TEXT, "日志"))
        text = wait_for("the welcome text", lambda: find(app, pyatspi.ROLE_TEXT, "要朗读的文本"))
        welcome = text_of(text)
        assert welcome.startswith("语音插件启动成功\n欢迎使用本程序\n"), welcome
        assert text_of(log) == "日志", text_of(log)

        press(read)
        entries = wait_for("the end of the reading",
                           lambda: (lines := text_of(log).split("\n"))[-1] == "停止播放,禁用暂停" and lines,
                           timeout=120)
        assert entries[1:] == EXPECTED_ENTRIES, entries
        assert find(app, pyatspi.ROLE_PUSH_BUTTON, "阅读") is not None

        press(find(app, pyatspi.ROLE_PUSH_BUTTON, "查看日志"))
        wait_for("the expanded log", lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "关闭日志"))
        assert text_of(log).split("\n")[-1] == "查看日志"
        time.sleep(0.5)
        subprocess.run(["import", "-window", "root", screenshot], check=True)

        # Esc, typed into the text box, closes the window, and with it the program,
        # which exits normally. (Keys go through the X server: there is no window
        # manager to hand the focus over, so it is set directly.)
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(proc.pid)],
                                check=True, capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        text.queryComponent().grabFocus()
        time.sleep(0.3)
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        code = proc.wait(timeout=20)
        assert code == 0, f"exit status {code}"
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    ends_on_sigterm_after_unplug(program, env)
    marks_the_word_heard(program, env, sys.argv[3] if len(sys.argv) > 3 else
                         os.path.splitext(screenshot)[0] + "-reading.png")
    print("3 passed, 0 failed")


def pactl(*arguments):
    return subprocess.run(["pactl", *arguments], check=True, capture_output=True, text=True).stdout


def ends_on_sigterm_after_unplug(program, env):
    """The only output device goes away while the welcome text is read: the reading
    ends, and the program still ends within a second of SIGTERM."""
    module = next(line.split("\t") for line in pactl("list", "short", "modules").splitlines()
                  if "sink_name=speakers" in line)
    proc = subprocess.Popen([program], env=env)
    try:
        app = wait_for("the program on the accessibility bus", lambda: find_application(proc.pid))
        log = wait_for("the activity log", lambda: find(app, pyatspi.ROLE_TEXT, "日志"))
        press(wait_for("the read button", lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "阅读")))
        wait_for("the start of the reading", lambda: text_of(log).split("\n")[-1] == "开始播放,启用暂停")
        time.sleep(0.5)
        pactl("unload-module", module[0])
        wait_for("the end of the reading", lambda: text_of(log).split("\n")[-1] == "停止播放,禁用暂停",
                 timeout=5)
        started = time.monotonic()
        proc.terminate()
        code = proc.wait(timeout=10)
        took = time.monotonic() - started
        assert took <= 1.0, f"{took:.2f} s to end after SIGTERM"
        assert code == 0, f"exit status {code}"
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        # The session's output, as it was.
        pactl("load-module", "module-null-sink", *module[2].split())
        pactl("set-default-sink", "speakers")


def marks_the_word_heard(program, env, screenshot):
    """A long text read at the fastest rate: in its second half, the box shows the
    word heard in the highlight colour, scrolled into view, with the first lines
    scrolled away."""
    lines = [f"第{i}行：今天天气很好，我们去公园散步。" for i in range(1, 25)]
    long_text = "\n".join(lines)
    proc = subprocess.Popen([program], env=env)
    try:
        app = wait_for("the program on the accessibility bus", lambda: find_application(proc.pid))
        log = wait_for("the activity log", lambda: find(app, pyatspi.ROLE_TEXT, "日志"))
        box = wait_for("the text box", lambda: find(app, pyatspi.ROLE_TEXT, "要朗读的文本"))
        box.queryEditableText().setTextContents(long_text)
        wait_for("the long text", lambda: text_of(box) == long_text)
        rate = find(app, pyatspi.ROLE_SLIDER, "语速").queryValue()
        rate.currentValue = rate.maximumValue
        press(wait_for("the read button", lambda: find(app, pyatspi.ROLE_PUSH_BUTTON, "阅读")))
        wait_for("the start of the reading", lambda: text_of(log).split("\n")[-1] == "开始播放,启用暂停")
        # The box scrolls once the voice is past the lines it shows: the first line
        # goes out of view, the middle of the text comes in.
        component = box.queryComponent()
        extents = component.getExtents(pyatspi.DESKTOP_COORDS)
        wait_for("the box to follow the voice",
                 lambda: box.queryText().getCharacterExtents(0, pyatspi.DESKTOP_COORDS)[1] < extents.y,
                 timeout=60)
        middle = long_text.index("第13行")
        wait_for("the voice in the second half",
                 lambda: box.queryText().getCharacterExtents(middle, pyatspi.DESKTOP_COORDS)[1] < extents.y + 40,
                 timeout=60)
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(proc.pid)],
                                check=True, capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["import", "-window", window, screenshot], check=True)
        # The mark's colour is in the box: Fusion's highlight, #308cc6.
        histogram = subprocess.run(["convert", screenshot, "-crop", "384x248+23+15", "-format", "%c", "histogram:info:-"],
                                   check=True, capture_output=True, text=True).stdout
        assert "#308CC6" in histogram.upper(), "no word is marked in the box"
        press(find(app, pyatspi.ROLE_PUSH_BUTTON, "停止"))
        wait_for("the end of the reading", lambda: text_of(log).split("\n")[-1] == "停止,禁用暂停")
        proc.terminate()
        proc.wait(timeout=10)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


if __name__ == "__main__":
    main()
