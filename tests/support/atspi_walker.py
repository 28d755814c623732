#!/usr/bin/python3
"""Reads the accessible tree of one application over AT-SPI, over and over,
as a screen reader or an automation script does, while listening to all of
its events.

    atspi_walker.py [--listen] <pid>

Prints "ready" once it has read the whole tree of the application with that
process id. A line "walk <n>" on its standard input starts a new read from
the top; "walked <n>" follows once that read is complete. "dump <n>" reads
it so too, and says what it read, one line an object in the order read:

    node <TAB> depth <TAB> role <TAB> name <TAB> states <TAB> x,y,width,height

(the states by their names, joined by ",", the extents on the screen), then
"dumped <n>". Prints "lost" when
the application went away and stops when its standard input closes. Objects
that vanish while being read are skipped: a live client meets that all the
time.

With --listen it reads no tree: it asks what a screen reader asks of the
object each event is about, as the event comes (its name, role, states,
parent and place in it), and prints "ready" once it has found the
application.
"""

import os
import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# Debian 12's libatspi marks the interface getters deprecated; they are what it offers.
warnings.filterwarnings("ignore", category=DeprecationWarning)

NODES_PER_TICK = 40
MAX_DEPTH = 60


def say(line):
    print(line, flush=True)


class Walker:
    def __init__(self, pid, listening=False):
        self.pid = pid
        self.listening = listening
        self.app = None
        self.stack = []
        self.ready = False
        self.asked = None     # the number of the read asked for, once it has started
        self.dumping = False  # that read says what it reads
        self.input = b""
        self.loop = GLib.MainLoop()
        # Listening makes the application send every event, as for a screen reader.
        self.listener = Atspi.EventListener.new(self.heard if listening else lambda event: None)
        for name in ("object:", "window:", "focus:"):
            self.listener.register(name)

    def find_app(self):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            try:
                app = desktop.get_child_at_index(i)
                if app is not None and app.get_process_id() == self.pid:
                    return app
            except GLib.Error:
                continue
        return None

    @staticmethod
    def read(node, depth, dumping):
        """What a screen reader asks of one object; its children."""
        node.clear_cache()
        name = node.get_name()
        role = node.get_role_name()
        states = node.get_state_set()
        node.get_index_in_parent()
        node.get_parent()
        for relation in node.get_relation_set():
            for i in range(relation.get_n_targets()):
                relation.get_target(i)
        component = node.get_component_iface()
        extents = None
        if component is not None:
            extents = component.get_extents(Atspi.CoordType.SCREEN)
        text = node.get_text_iface()
        if text is not None:
            text.get_text(0, min(text.get_character_count(), 200))
        if dumping:
            said = ",".join(sorted(state.value_nick for state in states.get_states()))
            box = "%d,%d,%d,%d" % (extents.x, extents.y, extents.width, extents.height) if extents else ""
            say("node\t%d\t%s\t%s\t%s\t%s" % (depth, role, " ".join((name or "").split()), said, box))
        children = []
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                children.append(child)
        return children

    def heard(self, event):
        """What a screen reader asks of what an event is about."""
        source = event.source
        if source is None:
            return
        try:
            source.clear_cache()
            source.get_name()
            source.get_role_name()
            source.get_state_set()
            source.get_index_in_parent()
            source.get_parent()
        except GLib.Error:
            pass

    def finished_read(self):
        if not self.ready:
            self.ready = True
            say("ready")
        if self.asked is not None:
            say("%s %s" % ("dumped" if self.dumping else "walked", self.asked))
            self.asked = None
            self.dumping = False
        self.stack = [(self.app, 0)]

    def read_some(self):
        """Reads on through the tree, a few objects at a time."""
        for _ in range(NODES_PER_TICK):
            if not self.stack:
                self.finished_read()
                break
            node, depth = self.stack.pop()
            try:
                children = self.read(node, depth, self.dumping and self.asked is not None)
            except GLib.Error:
                continue
            if depth < MAX_DEPTH:
                self.stack.extend((child, depth + 1) for child in reversed(children))

    def tick(self):
        if self.app is None:
            self.app = self.find_app()
            if self.app is None:
                return True
            self.app.set_cache_mask(Atspi.Cache.NONE)
            self.stack = [(self.app, 0)]
            if self.listening:
                say("ready")
        if not self.listening:
            self.read_some()
        try:
            self.app.get_child_count()
        except GLib.Error:
            say("lost")
            self.loop.quit()
            return False
        return True

    def stdin_readable(self, *_):
        data = os.read(sys.stdin.fileno(), 4096)
        if not data:
            self.loop.quit()  # closed
            return False
        self.input += data
        while b"\n" in self.input:
            line, self.input = self.input.split(b"\n", 1)
            words = line.decode().split()
            if len(words) == 2 and words[0] in ("walk", "dump") and self.app is not None:
                self.asked = words[1]
                self.dumping = words[0] == "dump"
                self.stack = [(self.app, 0)]
        return True

    def run(self):
        GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()),
                          GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP,
                          self.stdin_readable)
        GLib.timeout_add(5, self.tick)
        self.loop.run()


def main():
    args = sys.argv[1:]
    listening = bool(args) and args[0] == "--listen"
    if listening:
        args = args[1:]
    if len(args) != 1:
        sys.stderr.write(__doc__)
        return 2
    Atspi.init()
    Walker(int(args[0]), listening).run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
