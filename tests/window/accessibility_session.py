#!/usr/bin/python3
"""Starts the real bramblet on a private X server, inside a private session
bus (run under dbus-run-session), and reads its accessible tree over AT-SPI
as a screen reader does: every control has a name, the browse buttons too,
and a dump named on the command line is the source, its default the
destination.

    accessibility_session.py BRAMBLET
"""
import os
import subprocess
import sys
import tempfile
import time


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def start_display(work):
    read_end, write_end = os.pipe()
    # -noreset: a server that resets whenever its last client leaves refuses
    # a client that connects meanwhile, as each bramblet here starts after
    # the one before has ended.
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0", "1280x800x24",
                               "-nolisten", "tcp"],
                              pass_fds=[write_end], stderr=open(os.path.join(work, "xvfb.log"), "w"))
    os.close(write_end)
    with os.fdopen(read_end) as display:
        number = display.readline().strip()
    if not number:
        fail("Xvfb did not start")
    os.environ["DISPLAY"] = f":{number}"
    return server


def describe(accessible):
    """Role, name, description and text of every object below `accessible`."""
    import pyatspi
    found = []
    for child in accessible:
        if child is None:
            continue
        entry = {"role": child.getRoleName(), "name": child.name, "description": child.description, "text": None,
                 "object": child}
        try:
            text = child.queryText()
            entry["text"] = text.getText(0, -1)
        except NotImplementedError:
            pass
        found.append(entry)
        found.extend(describe(child))
    return found


def make_accessibility_bus_private(work):
    """The session bus starts the accessibility bus on demand, with the
    environment dbus-run-session was given. Without a runtime folder of its
    own it listens on $HOME/.cache/at-spi/bus, the one path every session of
    the same user shares: a second session running beside this one takes it
    over, and each then talks to the other's bus. A runtime folder per run,
    given before anything asks for the accessibility bus, keeps it private.
    The bus is found through the session bus, never through the display."""
    import gi
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio, GLib
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    os.environ["XDG_RUNTIME_DIR"] = runtime
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    session.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "UpdateActivationEnvironment",
                      GLib.Variant("(a{ss})", ({"XDG_RUNTIME_DIR": runtime},)),
                      None, Gio.DBusCallFlags.NONE, -1, None)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    if f"unix:path={runtime}/" not in address:
        fail(f"the accessibility bus is not this session's own: {address}")


TREE_DEADLINE = 20


def tree_of(process, wanted):
    """The accessible tree of `process` once it holds every (role, name) in
    `wanted` (a name of None: any name) and two reads in a row agree: the
    tree fills as the program and the registry get to it."""
    import pyatspi
    deadline = time.monotonic() + TREE_DEADLINE
    previous = None
    objects = None
    while time.monotonic() < deadline:
        if process.poll() is not None:
            fail(f"bramblet ended with status {process.returncode} before its tree was complete: {log_of(process)}")
        objects = None
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.get_process_id() == process.pid:
                objects = describe(application)
        if objects is not None:
            snapshot = sorted((entry["role"], entry["name"], entry["description"], entry["text"] or "")
                              for entry in objects)
            if not missing_from(objects, wanted) and snapshot == previous:
                return objects
            previous = snapshot
        time.sleep(0.1)
    if objects is None:
        fail(f"bramblet (process {process.pid}) did not appear in the accessible tree within {TREE_DEADLINE} s")
    missing = missing_from(objects, wanted)
    seen = sorted({(entry["role"], entry["name"]) for entry in objects})
    if missing:
        fail(f"after {TREE_DEADLINE} s bramblet's accessible tree still lacks {missing}; it holds {seen}")
    fail(f"bramblet's accessible tree did not settle within {TREE_DEADLINE} s; it holds {seen}")


def log_of(process):
    with open(process.log) as log:
        return log.read().strip()


def missing_from(objects, wanted):
    present = {(entry["role"], entry["name"]) for entry in objects} | {(entry["role"], None) for entry in objects}
    return [f"{role} {name!r}" if name is not None else f"a {role}" for role, name in wanted
            if (role, name) not in present]


BUTTONS = ("Browse for the source file", "Browse for the destination file", "Patch!", "Exit")


def start(program, arguments, work, environment):
    """bramblet, with its standard error kept in the scratch folder."""
    log = os.path.join(work, f"bramblet-{len(arguments)}-{time.monotonic_ns()}.log")
    with open(log, "w") as errors:
        process = subprocess.Popen([program] + arguments, cwd=work, env=environment, stdout=subprocess.DEVNULL,
                                   stderr=errors)
    process.log = log
    return process


def one(objects, role, name):
    matches = [entry for entry in objects if entry["role"] == role and entry["name"] == name]
    if len(matches) != 1:
        seen = sorted({(entry["role"], entry["name"]) for entry in objects})
        fail(f"expected one {role} named {name!r}, found {len(matches)} among {seen}")
    return matches[0]


def main():
    program = os.path.realpath(sys.argv[1])
    work = tempfile.mkdtemp()
    server = start_display(work)
    started = [server]
    try:
        make_accessibility_bus_private(work)
        os.environ["HOME"] = os.path.join(work, "home")
        os.makedirs(os.environ["HOME"])
        os.environ.pop("QT_QPA_PLATFORM", None)
        with open(os.path.join(work, "camera.bin"), "wb") as dump:
            dump.write(b"\0" * 64)
        # The desktop's opener of addresses, recording what it is asked to open.
        opened = os.path.join(work, "opened")
        os.makedirs(os.path.join(work, "bin"))
        with open(os.path.join(work, "bin", "xdg-open"), "w") as opener:
            opener.write(f'#!/bin/sh\necho "$1" >>"{opened}"\n')
        os.chmod(os.path.join(work, "bin", "xdg-open"), 0o755)
        environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                           PATH=os.path.join(work, "bin") + ":" + os.environ["PATH"])

        # "Open With" hands over one name: an existing one gives the default
        # destination, a missing one is shown as given.
        for argument, destination in (("camera.bin", "camera.bin.new"), ("missing.bin", "")):
            process = start(program, [argument], work, environment)
            started.append(process)
            objects = tree_of(process, [("text", "Source File Name"), ("text", "Destination File Name")] +
                              [("push button", name) for name in BUTTONS])
            source = one(objects, "text", "Source File Name")
            if source["text"] != argument:
                fail(f"started with {argument!r}, the source field holds {source['text']!r}")
            target = one(objects, "text", "Destination File Name")
            if target["text"] != destination:
                fail(f"started with {argument!r}, the destination field holds {target['text']!r}, not {destination!r}")
            for name in BUTTONS[:2]:
                button = one(objects, "push button", name)
                if button["description"] != name:
                    fail(f"the button {name!r} is described as {button['description']!r}")
            for name in BUTTONS[2:]:
                one(objects, "push button", name)
            if any(entry["role"] == "push button" and entry["name"] == "---" for entry in objects):
                fail("a button is still named '---'")
            process.terminate()
            process.wait(10)

        # The article's address is a link with its address and an action that opens it.
        process = start(program, [], work, environment)
        started.append(process)
        objects = tree_of(process, [("link", None)] + [("push button", name) for name in BUTTONS])
        links = [entry for entry in objects if entry["role"] == "link"]
        if len(links) != 1:
            fail(f"expected one link, found {len(links)} among {sorted({(e['role'], e['name']) for e in objects})}")
        link = links[0]
        address = "/2010/02/tear-down-and-hacking-around-gumpack-camera/"
        if not link["name"].endswith(address) or link["description"] != link["name"]:
            fail(f"the link is named {link['name']!r} and described as {link['description']!r}")
        import pyatspi
        if not link["object"].getState().contains(pyatspi.STATE_FOCUSABLE):
            fail("the keyboard cannot reach the link: it is not focusable")
        action = link["object"].queryAction()
        names = [action.getName(index) for index in range(action.nActions)]
        if names != ["activate"]:
            fail(f"the link's actions are {names}")
        action.doAction(0)
        # The opener's line is whole once it ends in a newline.
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and not (os.path.exists(opened) and open(opened).read().endswith("\n")):
            time.sleep(0.1)
        asked = open(opened).read() if os.path.exists(opened) else None
        if asked is None or asked.strip() != link["name"]:
            fail(f"the link's action did not open its address {link['name']!r}: the opener was asked for {asked!r}")
        process.terminate()
        process.wait(10)
        print("bramblet over AT-SPI: named browse buttons with tooltips; the command line's dump is the source;"
              " the article's address a link that opens")
    finally:
        for process in reversed(started):
            if process.poll() is None:
                process.terminate()
                process.wait(10)
        subprocess.run(["rm", "-rf", work], check=False)


if __name__ == "__main__":
    main()
