#!/usr/bin/python3
"""The receiver's main road through the real app, over AT-SPI, as a user of
a screen reader walks it: sign in, see the inbox; schedule an order (the
point's address and service check, a place search, the driver's note, a
day and a slot, a full slot refused and another taken), read the summary,
reschedule from it, follow the order's tracking and cancel it from the
summary with a reason; cancel another order with a reason from the inbox,
follow an order's tracking, open the side menu and close it again, open a
page from it, sign out. On every screen each control must have a name, and
what a modal layer covers, or what lies out of the window, must not show.
A screen reader hears the row the arrow keys reach in the side menu, an
alert as an alert with its message as it opens, which segment of the inbox
and which day and slot are chosen, what the map is, the address and the
service answer of each point the arrow keys pan the map to (the focus
staying on the map), the tracking progress as one line and each list by its
name; a wait that takes the keyboard (a reason overlay that closes as its
cancel goes out) by its name, and once a wait is over the keyboard is on a
named control; opening an order's tracking is heard as its screen, with no
"Done" after it. Signing in, a cancel and its answer, the sign-out alert
and the sign-out are heard where the keyboard lands, once a step, on
nothing on its way.

    main_road.py --app ZUVEL --devserver DEVSERVER --port PORT --artifacts DIR

Runs inside tests/support/with-screen-reader-session (its own display and
accessibility bus). Starts the development server on PORT (the address the
app build under test is made for) and the app with a home of its own. Every
wait is on a condition. Each step is printed as it starts, so the output
says where the road stood however it ended (killed from outside included).
On a failure it prints the step it was on and why (the app or the server
ending is said as such, at once), then the end of the app's and the server's
output and any crash report of the app; the screen and the accessible tree
of that moment are kept in DIR, with both outputs and the crash reports.
"""

import argparse
import ctypes
import faulthandler
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# Debian 12's libatspi marks the interface getters deprecated; they are what it offers.
warnings.filterwarnings("ignore", category=DeprecationWarning)

POLL = 0.05
# The whole road, however the machine is loaded: a wait still going on then
# fails where it stands (ctest's own limit is later).
ROAD_SECONDS = 170
# A call that never returns (a peer on the bus that does not answer) ends
# the road this much after its limit, the step printed; faulthandler, later
# still, ends it even if that cannot run.
STUCK_SECONDS = 20
# Lines of the app's and the server's output printed on a failure.
TAIL_LINES = 40
# What a user operates; each must have a name.
CONTROL_ROLES = {"push button", "toggle button", "check box", "radio button", "combo box", "text",
                 "password text", "list item", "menu item", "link", "slider", "spin button"}
DEMO_EMAIL = "demo@zuvel.test"
DEMO_PASSWORD = "Demo@1234"


class RoadError(Exception):
    pass


def die_with_parent():
    """Run in a child before it starts: it ends when the driver does."""
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def log(message):
    print("[%6.2f] %s" % (time.monotonic() - STARTED, message), flush=True)


STARTED = time.monotonic()
ROAD_DEADLINE = STARTED + ROAD_SECONDS
# Called at every look of a wait; each raises RoadError when the road
# cannot go on (a process it needs has ended).
CHECKS = []


def wait_for(what, condition, timeout=20.0):
    """The first true value condition() gives within timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        pump_events()
        for check in CHECKS:
            check()
        try:
            value = condition()
        except GLib.Error:
            value = None  # an object went away while being read: ask again
        if value:
            return value
        now = time.monotonic()
        if now > ROAD_DEADLINE:
            raise RoadError("the road took longer than %d s, waiting for %s" % (ROAD_SECONDS, what))
        if now > deadline:
            raise RoadError("timed out waiting for " + what)
        time.sleep(POLL)


def ended_from_outside(signum, frame):
    """A signal to end (a closed terminal, a runner's stop) fails the step
    being walked, which is then told as any failure."""
    raise RoadError("ended from outside by %s" % signal.Signals(signum).name)


def how_it_ended(returncode):
    if returncode < 0:
        try:
            return "killed by %s" % signal.Signals(-returncode).name
        except ValueError:
            return "killed by signal %d" % -returncode
    return "with status %d" % returncode


def tail(path, lines):
    try:
        with open(path, errors="replace") as handle:
            return "".join(handle.readlines()[-lines:])
    except OSError as error:
        return "(unreadable: %s)\n" % error


def pump_events():
    """Hands the events that came from the app to their listeners."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


# ---------------------------------------------------------------- the tree


def states(node):
    return node.get_state_set()


def showing(node):
    return states(node).contains(Atspi.StateType.SHOWING)


def children(node):
    result = []
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            result.append(child)
    return result


def shown_nodes(root):
    """Every showing object under root, depth first, in reading order."""
    stack = [root]
    while stack:
        node = stack.pop()
        try:
            if node is not root and not showing(node):
                continue
            kids = children(node)
        except GLib.Error:
            continue
        if node is not root:
            yield node
        stack.extend(reversed(kids))


def extents_of(node):
    extents = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
    return extents.x, extents.y, extents.width, extents.height


def overlaps(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def descendants(root):
    """Every object under root, showing or not, depth first."""
    stack = list(reversed(children(root)))
    while stack:
        node = stack.pop()
        yield node
        try:
            stack.extend(reversed(children(node)))
        except GLib.Error:
            continue


def name_of(node):
    try:
        return node.get_name() or ""
    except GLib.Error:
        return ""


def text_of(node):
    text = node.get_text_iface()
    if text is None:
        return ""
    return text.get_text(0, text.get_character_count())


def actions_of(node):
    action = node.get_action_iface()
    if action is None:
        return []
    return [action.get_action_name(i) for i in range(action.get_n_actions())]


def describe(node, depth=0):
    """One line per object, as a screen reader would list them."""
    lines = []
    try:
        st = states(node)
        flags = "".join(letter for letter, state in (("S", Atspi.StateType.SHOWING),
                                                     ("V", Atspi.StateType.VISIBLE),
                                                     ("F", Atspi.StateType.FOCUSED))
                        if st.contains(state))
        lines.append("%s%s %r %s %s" % ("  " * depth, node.get_role_name(), name_of(node),
                                        actions_of(node), flags))
        for child in children(node):
            lines.extend(describe(child, depth + 1))
    except GLib.Error:
        lines.append("  " * depth + "(gone)")
    return lines


# ---------------------------------------------------------------- the road


class Road:
    def __init__(self, args):
        self.args = args
        self.home = tempfile.mkdtemp(prefix="zuvel-e2e-")
        self.server = None
        self.server_log = open(os.path.join(self.home, "devserver.log"), "w+")
        self.app = None
        self.app_log = open(os.path.join(self.home, "app.log"), "w+")
        self.accessible_app = None
        self._step = "start"
        self.checked = []
        # What gained the focus, as a screen reader hears it: (role, name).
        self.focused = []
        # What was read out as a notification (an announcement), by name.
        self.notified = []
        self.listener = Atspi.EventListener.new(self.heard)
        self.listener.register("object:state-changed:focused")
        self.listener.register("object:state-changed:showing")

    @property
    def step(self):
        return self._step

    @step.setter
    def step(self, name):
        self._step = name
        log("step: " + name)

    # -- processes

    def check_processes(self):
        """The app and the server run as long as the road does."""
        for process, what in ((self.app, "the app"), (self.server, "the development server")):
            if process is not None and process.poll() is not None:
                raise RoadError("%s ended %s" % (what, how_it_ended(process.returncode)))

    def start_server(self):
        self.server = subprocess.Popen(
            # From the seed every time, its state kept beside the road's other artifacts.
            [self.args.devserver, "--port", str(self.args.port), "--password-rounds", "1000",
             "--state", os.path.join(self.args.artifacts, "devserver-state.json"), "--fresh"],
            stdout=self.server_log, stderr=subprocess.STDOUT, preexec_fn=die_with_parent)
        listening = "listening on http://127.0.0.1:%d/" % self.args.port

        def up():
            if self.server.poll() is not None:
                raise RoadError("the development server stopped: port %d taken?\n%s"
                                % (self.args.port, self.read(self.server_log)))
            return listening in self.read(self.server_log)
        wait_for("the development server", up, 15)

    def start_app(self):
        env = dict(os.environ)
        for key, folder in (("HOME", "home"), ("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                            ("XDG_CACHE_HOME", "cache")):
            path = os.path.join(self.home, folder)
            os.makedirs(path, exist_ok=True)
            env[key] = path
        env.update({"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TZ": "Asia/Muscat"})
        self.app = subprocess.Popen([self.args.app], env=env, stdout=self.app_log, stderr=subprocess.STDOUT,
                                    preexec_fn=die_with_parent)

        def found():
            if self.app.poll() is not None:
                raise RoadError("the app stopped with %s" % self.app.returncode)
            desktop = Atspi.get_desktop(0)
            for candidate in children(desktop):
                if candidate.get_process_id() == self.app.pid:
                    return candidate
            return None
        self.accessible_app = wait_for("the app on the accessibility bus", found, 20)
        self.accessible_app.set_cache_mask(Atspi.Cache.NONE)

        # The app takes the keyboard when its window shows.
        frame = wait_for("the app's window", lambda: next(
            (node for node in children(self.accessible_app) if showing(node)), None), 20)
        wait_for("the app's window to be active", lambda: states(frame).contains(Atspi.StateType.ACTIVE), 10)

    def heard(self, event):
        if event.detail1 != 1:
            return
        try:
            role, name = event.source.get_role_name(), name_of(event.source)
        except GLib.Error:
            return
        if event.type.startswith("object:state-changed:focused"):
            self.focused.append((role, name))
        elif role == "notification":
            # A notification coming into view is read out at once.
            self.notified.append(name)

    def wait_heard(self, role, name, timeout=10.0):
        """A screen reader hears role name gain the focus."""
        wait_for("%s %r to be heard as focused" % (role, name), lambda: (role, name) in self.focused, timeout)
        log("heard %s %r focused" % (role, name))

    def check_heard_landing(self, since, landed, where, timeout=20.0):
        """From since on, a screen reader heard the keyboard land on landed
        (role, name pairs), in order: once a step, nothing on its way (a
        control of a screen or card that goes, a control passed)."""
        wait_for("%s %r to be heard as focused %s" % (landed[-1] + (where,)),
                 lambda: landed[-1] in self.focused[since:], timeout)
        heard = self.focused[since:]
        heard = heard[:heard.index(landed[-1]) + 1]
        if heard != landed:
            raise RoadError("%s a screen reader heard the keyboard on %s, not %s" % (where, heard, landed))
        log("heard the keyboard land on %s %s" % (", ".join("%s %r" % pair for pair in landed), where))

    @staticmethod
    def read(handle):
        handle.flush()
        with open(handle.name) as again:
            return again.read()

    def stop(self):
        for process in (self.app, self.server):
            if process is not None and process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

    # -- what a screen reader user does

    def find(self, role, name=None, contains=None):
        """The first showing object of role (any if None) whose name is name, or
        whose name or text holds contains."""
        for node in shown_nodes(self.accessible_app):
            if role is not None and node.get_role_name() != role:
                continue
            label = name_of(node)
            if name is not None and label != name:
                continue
            if contains is not None and contains not in label and contains not in text_of(node):
                continue
            return node
        return None

    def wait(self, role, name=None, contains=None, timeout=20.0):
        what = "%s %r" % (role, name if name is not None else contains)
        return wait_for(what + " to show", lambda: self.find(role, name, contains), timeout)

    def wait_gone(self, role, name=None, contains=None, timeout=20.0):
        what = "%s %r" % (role, name if name is not None else contains)
        wait_for(what + " to go", lambda: self.find(role, name, contains) is None, timeout)

    def check_named(self, screen):
        """Every control that shows has a name a screen reader can say."""
        unnamed = ["%s at %s" % (node.get_role_name(), self.where(node))
                   for node in shown_nodes(self.accessible_app)
                   if node.get_role_name() in CONTROL_ROLES and not name_of(node).strip()]
        if unnamed:
            raise RoadError("controls without a name on %s: %s" % (screen, ", ".join(unnamed)))
        self.checked.append(screen)

    def check_out_of_reach(self, where, role, name=None, contains=None):
        """What a modal layer covers must not show to a screen reader."""
        node = self.find(role, name, contains)
        if node is not None:
            raise RoadError("%s %r shows %s" % (role, name_of(node), where))

    def check_in_window(self, screen):
        """What shows to a screen reader lies at least in part in the window:
        nothing scrolled or slid out of it says it is showing."""
        frame = next(node for node in children(self.accessible_app) if showing(node))
        window = extents_of(frame)
        outside = ["%s %r at %s" % (node.get_role_name(), name_of(node), self.where(node))
                   for node in shown_nodes(frame)
                   if node.get_component_iface() is not None and not overlaps(extents_of(node), window)]
        if outside:
            raise RoadError("showing out of the window on %s: %s" % (screen, ", ".join(outside)))

    def check_keyboard_on_named_control(self, where):
        """Once a wait is over, the keyboard is on a control a screen reader
        can name."""
        def landed():
            for node in shown_nodes(self.accessible_app):
                if states(node).contains(Atspi.StateType.FOCUSED):
                    return node if node.get_role_name() in CONTROL_ROLES and name_of(node).strip() else None
            return None
        node = wait_for("the keyboard on a named control " + where, landed, 10)
        log("the keyboard is on %s %r %s" % (node.get_role_name(), name_of(node), where))

    def check_no_done(self, since, where):
        """The new screen a wait opened is its outcome: the end of the wait
        is not read out after it."""
        pump_events()
        if "Done" in self.notified[since:]:
            raise RoadError("heard 'Done' %s: %r" % (where, self.notified[since:]))

    def check_alert(self, message):
        """An alert opens as an alert, read with its message, the keyboard
        on one of its buttons."""
        alert = wait_for("the alert %r" % message, lambda: next(
            (node for node in shown_nodes(self.accessible_app)
             if node.get_role_name() == "alert" and message in (name_of(node), node.get_description())), None))
        if alert.get_description() != message:
            raise RoadError("the alert %r is described as %r" % (name_of(alert), alert.get_description()))
        button = wait_for("a focused button in the alert %r" % message, lambda: next(
            (node for node in shown_nodes(alert)
             if node.get_role_name() == "push button" and states(node).contains(Atspi.StateType.FOCUSED)), None))
        self.wait_heard("push button", name_of(button))
        return alert

    @staticmethod
    def where(node):
        extents = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
        return "(%d, %d, %d x %d)" % (extents.x, extents.y, extents.width, extents.height)

    def press(self, node):
        names = actions_of(node)
        if "Press" not in names:
            raise RoadError("%s %r has no press action (%s)" % (node.get_role_name(), name_of(node), names))
        node.get_action_iface().do_action(names.index("Press"))

    def press_named(self, role, name, timeout=20.0):
        node = self.wait(role, name, timeout=timeout)
        log("press %s %r" % (role, name))
        self.press(node)
        return node

    def type_into(self, node, text):
        """Focuses the field and types, key by key, through the X server."""
        component = node.get_component_iface()
        wait_for("focus on %r" % name_of(node),
                 lambda: component.grab_focus() and states(node).contains(Atspi.StateType.FOCUSED), 10)
        Atspi.generate_keyboard_event(0, text, Atspi.KeySynthType.STRING)
        # A password field tells no text; its caret tells how much it holds.
        secret = node.get_role_name() == "password text"
        wait_for("the text typed into %r" % name_of(node),
                 lambda: node.get_text_iface().get_caret_offset() == len(text) if secret
                 else text_of(node) == text, 10)

    def press_key(self, keysym):
        Atspi.generate_keyboard_event(keysym, None, Atspi.KeySynthType.SYM)

    # -- the road, step by step

    def run(self):
        self.step = "development server"
        self.start_server()
        CHECKS.append(self.check_processes)
        self.step = "app start"
        self.start_app()

        self.step = "sign in"
        sign_in = self.wait("push button", "Sign In", timeout=30)
        self.check_named("the sign-in screen")
        self.type_into(self.wait("text", "E-mail"), DEMO_EMAIL)
        self.type_into(self.wait("password text", "Password"), DEMO_PASSWORD)
        log("press push button 'Sign In'")
        focused = len(self.focused)
        self.press(sign_in)

        self.step = "inbox"
        self.wait("push button", "Menu", timeout=30)
        self.check_heard_landing(focused, [("push button", "Menu")], "after signing in")
        self.wait("label", contains="ZV10000001", timeout=30)
        log("inbox shows ZV10000001")
        self.check_named("the inbox")
        self.check_keyboard_on_named_control("after signing in")
        self.wait("list", "In Progress")
        self.check_segment("In Progress")
        self.check_in_window("the inbox")

        self.step = "schedule an order"
        self.schedule_order("ZV10000002")
        self.step = "reschedule from the summary"
        self.reschedule_from_summary()
        self.step = "track from the summary"
        notified = len(self.notified)
        self.press_named("push button", "Tracking History")
        self.wait("label", "Order Timeline")
        self.wait("list item", contains="Delivery Scheduled")
        self.wait("list", "Order Timeline")
        log("the timeline shows the delivery scheduled")
        self.check_named("the tracking timeline")
        self.check_no_done(notified, "after the timeline from the summary")
        # Back from the timeline goes to the inbox.
        self.press_named("push button", "Back")
        self.step = "cancel from the summary"
        card = self.card_of("ZV10000002")
        log("press 'Reschedule' on ZV10000002")
        self.press(self.button_in(card, "Reschedule"))
        self.confirm_point_with_note("Leave it with the guard")
        self.press_named("push button", "Schedule")
        self.press_named("push button", "Cancel Order", timeout=30)
        self.give_reason("ZV10000002", "Moving house that week", covered="Reschedule")

        self.step = "cancel an order"
        self.cancel_order("ZV10000001", "Not at home that week")

        self.step = "track an order"
        self.track_order("ZV10000003", "Ready to Dispatch")

        self.step = "side menu"
        self.press_named("push button", "Menu")
        for item in ("My Orders", "Profile", "Support", "About", "Sign Out"):
            self.wait("list item", item)
        self.check_named("the side menu")
        # The keyboard is on the menu's list: the arrows' row is heard, chosen.
        self.wait("list", "Menu")
        self.wait_heard("list item", "Zuvel")
        self.press_key(0xff54)  # Down
        self.wait_heard("list item", "My Orders")
        row = self.find("list item", "My Orders")
        if not (states(row).contains(Atspi.StateType.FOCUSED) and states(row).contains(Atspi.StateType.SELECTED)):
            raise RoadError("the menu row the keyboard is on is not focused and selected")
        self.check_out_of_reach("under the open side menu", "list item", contains="ZV10000003")
        # Closed by the dimmed inbox, which a screen reader reaches as a button.
        self.press_named("push button", "Close menu")
        self.wait("list item", contains="ZV10000003")
        self.wait_gone("list item", "Sign Out")
        self.check_in_window("the inbox with the menu closed")
        self.press_named("push button", "Menu")

        self.step = "a page"
        self.press_named("list item", "About")
        self.wait(None, contains="brings your parcels to your door", timeout=20)
        # As a screen reader walks a page: its heading, then its paragraphs.
        self.wait("heading", "About Zuvel")
        # The engine names a paragraph by nothing: its words are its text.
        words = self.wait("label", contains="brings your parcels to your door")
        if words.get_parent().get_role_name() != "paragraph":
            raise RoadError("the About page's text is not read as a paragraph")
        log("the About page shows, with its heading and paragraphs")
        self.check_named("the About page")

        self.step = "sign out"
        self.press_named("push button", "Menu")
        focused = len(self.focused)
        self.press_named("list item", "Sign Out")
        self.wait("label", "Are you sure you want to sign out?")
        self.check_alert("Are you sure you want to sign out?")
        self.check_heard_landing(focused, [("push button", "Ok")], "as the menu gives way to the sign-out alert")
        self.check_named("the sign-out alert")
        focused = len(self.focused)
        self.press_named("push button", "Ok")
        self.wait("push button", "Sign In", timeout=20)
        self.check_heard_landing(focused, [("text", "E-mail")], "after signing out")
        self.wait_gone("push button", "Menu")
        log("signed out; every control was named on " + ", ".join(self.checked))

    def card_of(self, tracking_number, status=None):
        """The inbox card (list item) that shows this tracking number (and
        status). A card below the window is brought into view as a screen
        reader user does: the list takes the keyboard and Down moves its row
        on, one at a time, until the card shows (where it lies depends on the
        days the orders are scheduled for)."""
        moved = [0.0]

        def card():
            for node in shown_nodes(self.accessible_app):
                label = name_of(node)
                if (node.get_role_name() == "list item" and tracking_number in label
                        and (status is None or label.startswith(status + ","))):
                    return node
            self.move_down_the_list(moved)
            return None
        return wait_for("the card of %s %s" % (tracking_number, status or ""), card)

    def move_down_the_list(self, moved):
        """Moves the inbox list's row on by one, at most every half second,
        once the list shows its rows and nothing is waited for."""
        if time.monotonic() - moved[0] < 0.5 or self.find("progress bar", "Please wait") is not None:
            return
        inbox = None
        for node in shown_nodes(self.accessible_app):
            if node.get_role_name() == "list" and name_of(node) in ("In Progress", "Completed"):
                inbox = node
                break
        if inbox is None or not any(node.get_role_name() == "list item" for node in descendants(inbox)):
            return
        if not states(inbox).contains(Atspi.StateType.FOCUSED) and not any(
                states(node).contains(Atspi.StateType.FOCUSED) for node in descendants(inbox)):
            inbox.get_component_iface().grab_focus()
        self.press_key(0xff54)  # Down
        moved[0] = time.monotonic()

    def button_in(self, card, name):
        """The card's button; one out of the window is moved to first, as a
        screen reader does, which brings it into view."""
        for node in descendants(card):
            if node.get_role_name() == "push button" and name_of(node) == name:
                if not showing(node):
                    node.get_component_iface().grab_focus()
                    wait_for("%r to come into view" % name, lambda: showing(node), 10)
                return node
        raise RoadError("no %r button on the card %r" % (name, name_of(card)))

    def cancel_order(self, tracking_number, reason):
        card = self.card_of(tracking_number)
        log("press 'Cancel' on " + tracking_number)
        self.press(self.button_in(card, "Cancel"))
        self.give_reason(tracking_number, reason, covered="Menu")
        # It shows among the completed orders, as cancelled.
        self.press_named("radio button", "Completed")
        self.check_segment("Completed")
        self.wait("list", "Completed")
        log("completed orders show %r" % name_of(self.card_of(tracking_number, "CANCELLED")))
        self.press_named("radio button", "In Progress")
        self.check_segment("In Progress")

    def track_order(self, tracking_number, last_step):
        card = self.card_of(tracking_number)
        log("press 'Track' on " + tracking_number)
        notified = len(self.notified)
        self.press(self.button_in(card, "Track"))
        self.wait("label", "Order Timeline")
        self.wait("list item", contains=last_step)
        log("the timeline of %s shows %r" % (tracking_number, last_step))
        progress = self.wait("label", contains="Order progress: ")
        log("its progress reads %r" % name_of(progress))
        self.check_named("the tracking timeline")
        self.press_named("push button", "Back")
        self.card_of(tracking_number)
        log("back in the inbox")
        self.check_no_done(notified, "after tracking " + tracking_number)

    # -- scheduling

    def radio_buttons(self, looks_like):
        """The radio buttons that show, in the order a screen reader lists
        them, whose names pass looks_like: (name, checked)."""
        return [(name_of(node), states(node).contains(Atspi.StateType.CHECKED))
                for node in shown_nodes(self.accessible_app)
                if node.get_role_name() == "radio button" and looks_like(name_of(node))]

    def check_segment(self, shown):
        """The inbox's segments say which list shows: that one alone is checked."""
        wait_for(shown + " to be the segment checked", lambda: self.radio_buttons(
            lambda name: name in ("In Progress", "Completed")) == [
                ("In Progress", shown == "In Progress"), ("Completed", shown == "Completed")], 10)

    @staticmethod
    def is_day(name):
        return len(name.split()) == 2 and name.split()[1].isdigit()

    @staticmethod
    def is_slot(name):
        return ":" in name and "-" in name

    def choose(self, looks_like, name):
        """Presses the radio button name; it becomes the only one checked."""
        self.press(self.wait("radio button", name))
        wait_for(name + " to be the one checked",
                 lambda: [n for n, checked in self.radio_buttons(looks_like) if checked] == [name], 10)

    def pan_the_map(self, map_view):
        """With the keyboard on the map, an arrow key pans it: no focus moves
        (the map keeps it), and once the point it rests on is checked, its
        address and the service answer are read out, and the map says them
        first when read again. Returns the address button."""
        component = map_view.get_component_iface()
        wait_for("focus on the map", lambda: component.grab_focus()
                 and states(map_view).contains(Atspi.StateType.FOCUSED), 10)
        self.wait_heard("canvas", "Map")
        focused, notified = len(self.focused), len(self.notified)
        log("press Up on the map")
        self.press_key(0xff52)  # Up
        said = wait_for("the point's address and answer to be read out", lambda: self.notified[notified:], 30)
        if self.focused[focused:]:
            raise RoadError("a pan moved the focus: %s" % self.focused[focused:])
        if not states(map_view).contains(Atspi.StateType.FOCUSED):
            raise RoadError("the map lost the focus as it panned")
        address = wait_for("the address button", lambda: next(
            (node for node in shown_nodes(self.accessible_app)
             if node.get_role_name() == "push button" and node.get_description() == "Search Address"), None))
        heard = ["%s. %s" % (name_of(address), answer)
                 for answer in ("Sorry, we do not deliver to this place yet.", "We deliver here.")]
        if len(said) != 1 or said[0] not in heard:
            raise RoadError("after a pan a screen reader heard %s, not one of %s" % (said, heard))
        if not map_view.get_description().startswith(said[0]):
            raise RoadError("the map says %r of itself after the pan" % map_view.get_description())
        log("heard %r, the focus kept on the map" % said[0])
        return address

    def confirm_point_with_note(self, note):
        """From the location screen, once the point is served: Confirm, the
        driver's note, Add; the time slots show."""
        self.press_named("push button", "Confirm Location", timeout=30)
        field = self.wait("text", "Apartment or building name")
        self.check_named("the driver's note")
        self.check_out_of_reach("under the driver's note", "canvas", "Map")
        self.type_into(field, note)
        self.press_named("push button", "Add")
        self.wait("label", "Choose a Date & Time Slot", timeout=30)
        days = wait_for("the days of the strip", lambda: self.radio_buttons(self.is_day), 30)
        # Listed as they stand, the chosen first day first and the only one checked.
        numbers = [int(name.split()[1]) for name, _ in days]
        in_order = all(1 <= b - a <= 3 or (b <= 3 and a >= 26) for a, b in zip(numbers, numbers[1:]))
        if [checked for _, checked in days] != [True] + [False] * (len(days) - 1) or not in_order:
            raise RoadError("the strip reads %s" % days)
        log("the strip reads %s" % ", ".join(name + (" (checked)" if checked else "") for name, checked in days))
        self.check_named("the time slots")
        self.check_in_window("the time slots")
        return [name for name, _ in days]

    def schedule_order(self, tracking_number):
        card = self.card_of(tracking_number)
        log("press 'Schedule' on " + tracking_number)
        self.press(self.button_in(card, "Schedule"))

        # The map opens at the default point, outside every zone: its
        # address names the search button over the address line, the
        # service check says no.
        self.wait("push button", "Sorry, we do not deliver to this place yet", timeout=30)
        address = self.wait("push button", "Al Matar Street")
        if address.get_description() != "Search Address":
            raise RoadError("the address button is described as %r" % address.get_description())
        if self.find("label", "Al Matar Street") or self.find("text", "Al Matar Street"):
            raise RoadError("the address is read twice, by the line under its button too")
        log("the point's address is read: %r" % name_of(address))
        self.check_named("the delivery location")
        map_view = self.wait("canvas", "Map")
        if "Arrow keys" not in map_view.get_description():
            raise RoadError("the map says %r of itself" % map_view.get_description())
        if "GET /tiles/" not in self.read(self.server_log):
            raise RoadError("the map asked the test's server for no tile")
        address = self.pan_the_map(map_view)

        log("press push button %r" % name_of(address))
        self.press(address)
        self.wait("push button", "Close")
        notified = len(self.notified)
        self.type_into(self.wait("text", "Search for a place or address"), "opera")
        place = self.wait("list item", contains="Royal Opera House Muscat", timeout=30)
        self.wait("list", "Places found")
        # The places found are heard as how many there are.
        found = re.compile(r"^(1 place|[0-9]+ places) found$")
        said = wait_for("the number of places found to be read out",
                        lambda: [n for n in self.notified[notified:] if found.match(n)], 10)
        log("heard %r" % said[-1])
        self.check_named("the place search")
        log("press %r" % name_of(place))
        self.press(place)
        # The address line names the place picked.
        self.wait("push button", "Royal Opera House Muscat", timeout=30)

        days = self.confirm_point_with_note("Blue gate, second floor")
        slots = [name for name, _ in wait_for("the slots of the first day", lambda: self.radio_buttons(self.is_slot))]
        if slots != ["9:00-12:00", "13:00-16:00", "17:00-20:00"]:
            raise RoadError("the first day offers %s" % slots)
        # The second slot of the first day is full by the time it is sent.
        self.choose(self.is_slot, "13:00-16:00")
        self.press_named("push button", "Schedule")
        self.wait("label", "Slot full", timeout=30)
        self.check_alert("Slot full")
        self.check_named("the refusal")
        self.press_named("push button", "Okay")
        self.wait_gone("label", "Slot full")
        self.choose(self.is_slot, "9:00-12:00")
        self.press_named("push button", "Schedule")
        self.check_summary(tracking_number, days[0], "9:00-12:00")

    def check_summary(self, tracking_number, day, slot):
        self.wait("push button", "Cancel Order", timeout=30)
        rows = wait_for("the summary's rows", lambda: [
            name_of(node) for node in shown_nodes(self.accessible_app) if node.get_role_name() == "list item"])
        expected = ["Current Status, Delivery Scheduled", "Tracking History", "Royal Opera House Muscat", slot]
        missing = [text for text in expected if not any(text in row for row in rows)]
        # The date of the day chosen, as "dd Month yyyy".
        if missing or not any(row.startswith("Delivery Date, %02d " % int(day.split()[1])) for row in rows):
            raise RoadError("the summary of %s reads %s (missing %s, day %s)" % (tracking_number, rows, missing, day))
        log("the summary reads %s" % rows)
        self.wait("list", "Delivery Information")
        self.check_named("the summary")

    def reschedule_from_summary(self):
        self.press_named("push button", "Reschedule")
        # Back on the location screen, at the point scheduled.
        self.wait("push button", "Royal Opera House Muscat", timeout=30)
        days = self.confirm_point_with_note("Ring twice")
        self.choose(self.is_day, days[1])
        slot = wait_for("the slots of the second day", lambda: self.radio_buttons(self.is_slot))
        if [checked for _, checked in slot][:1] != [True]:
            raise RoadError("the second day's row reads %s" % slot)
        self.choose(self.is_slot, slot[-1][0])
        self.press_named("push button", "Schedule")
        self.check_summary("the rescheduled order", days[1], slot[-1][0])

    def give_reason(self, tracking_number, reason, covered):
        """The reason overlay over the screen that asked to cancel (whose
        button covered it hides); back in the inbox without the order."""
        field = self.wait("text", "Reason for cancelling")
        self.check_named("the cancellation reason")
        self.check_out_of_reach("under the cancellation reason", "push button", covered)
        self.type_into(field, reason)
        focused = len(self.focused)
        self.press_named("push button", "Cancel")
        # The overlay, which had the keyboard, leaves as the request goes
        # out: the wait takes the keyboard and is heard by its name.
        wait_for("the wait to be heard taking the keyboard",
                 lambda: ("progress bar", "Please wait") in self.focused[focused:], 10)
        log("heard progress bar 'Please wait' focused")
        self.wait("label", "Your order %s has been cancelled." % tracking_number)
        self.check_heard_landing(focused, [("progress bar", "Please wait"), ("push button", "Ok")],
                                 "from the cancel to its answer")
        self.check_named("the cancellation alert")
        self.press_named("push button", "Ok")
        # The order leaves the orders in progress.
        self.wait("push button", "Menu")
        wait_for(tracking_number + " to leave the list",
                 lambda: not any(node.get_role_name() == "list item" and tracking_number in name_of(node)
                                 for node in shown_nodes(self.accessible_app)), 20)
        self.check_keyboard_on_named_control("after the cancel")
        log(tracking_number + " cancelled")

    # -- evidence

    def crash_reports(self):
        """The crash reports the app left in its home."""
        found = []
        for folder, _, files in os.walk(self.home):
            if os.path.basename(folder) == "crashes":
                found.extend(os.path.join(folder, name) for name in sorted(files))
        return found

    def tell_failure(self):
        """What the app and the server said last, and how the app crashed,
        printed with the failure so that it stays with the test's output."""
        for handle, what in ((self.app_log, "the app"), (self.server_log, "the development server")):
            handle.flush()
            print("---- the last %d lines of %s's output\n%s" % (TAIL_LINES, what, tail(handle.name, TAIL_LINES)),
                  end="", flush=True)
        for report in self.crash_reports():
            print("---- crash report %s\n%s" % (os.path.basename(report), tail(report, 200)), end="", flush=True)
        print("----", flush=True)

    def keep_logs(self):
        os.makedirs(self.args.artifacts, exist_ok=True)
        for handle, name in ((self.app_log, "app.log"), (self.server_log, "devserver.log")):
            handle.flush()
            shutil.copy(handle.name, os.path.join(self.args.artifacts, name))
        for report in self.crash_reports():
            shutil.copy(report, os.path.join(self.args.artifacts, os.path.basename(report)))

    def keep_evidence(self):
        """Each piece on its own: one that cannot be had leaves the others."""
        self.keep_logs()
        stem = os.path.join(self.args.artifacts, "failure")
        shot = stem + ".png"
        try:
            grabbed = subprocess.run(["import", "-window", "root", shot], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, timeout=20)
            if grabbed.returncode != 0:
                sys.stderr.write("screenshot failed: %s\n" % grabbed.stderr.decode(errors="replace"))
        except (OSError, subprocess.TimeoutExpired) as error:
            sys.stderr.write("screenshot failed: %s\n" % error)
        if self.accessible_app is not None:
            with open(stem + "-tree.txt", "w") as tree:
                try:
                    tree.write("\n".join(describe(self.accessible_app)) + "\n")
                except Exception as error:  # noqa: BLE001 - the app may be gone
                    tree.write("(the tree could not be read: %s)\n" % error)
        log("kept %s, its accessible tree and the logs in %s" % (shot, self.args.artifacts))


def stuck(held):
    """The road is past its limit and a call has not returned: say where,
    keep what can be kept without the bus, show every thread, and end."""
    road = held.get("road")
    log("FAILED at %s: the road took longer than %d s, in a call that did not return"
        % (road.step if road else "connecting to the accessibility bus", ROAD_SECONDS))
    try:
        if road:
            road.tell_failure()
            road.keep_logs()
    finally:
        faulthandler.dump_traceback(all_threads=True)
        sys.stdout.flush()
        os._exit(1)  # the children end with the driver (die_with_parent)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--devserver", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()

    # A call that never returns (a peer on the bus that does not answer) must
    # not hold the test: the step is printed, then every thread's place.
    faulthandler.dump_traceback_later(ROAD_SECONDS + 2 * STUCK_SECONDS, exit=True)
    for ending in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(ending, ended_from_outside)
    shutil.rmtree(args.artifacts, ignore_errors=True)
    held = {}
    watchdog = threading.Timer(ROAD_SECONDS + STUCK_SECONDS, stuck, args=(held,))
    watchdog.daemon = True
    watchdog.start()
    log("connecting to the accessibility bus")
    Atspi.init()
    road = held["road"] = Road(args)
    try:
        road.run()
        log("the main road is walked")
        return 0
    except BaseException as error:  # noqa: BLE001 - any failure says where it was and keeps its evidence
        log("FAILED at %s: %s: %s" % (road.step, type(error).__name__, error))
        road.tell_failure()
        try:
            road.keep_evidence()
        except Exception as evidence:  # noqa: BLE001 - the failure above is what counts
            log("evidence not all kept: %s" % evidence)
        return 1
    finally:
        watchdog.cancel()
        road.stop()
        shutil.rmtree(road.home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
