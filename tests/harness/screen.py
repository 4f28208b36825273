"""What a screen reader sees of the quiz over AT-SPI, and a pupil who plays it by
mouse (xdotool on AT-SPI extents) or by keyboard alone (Tab, Shift+Tab, arrows, Space).

Roles are compared as pyatspi's constants: at-spi2-core's own names for them differ
between releases ("push button" is "button" from 2.56 on).
"""

from .facts import CLIENT, NOTICE_TITLE, TITLE
from .wait import WAIT, Fault, wait_for

START, CHECK, EXIT, NEXT = "Начать тест", "Проверить", "Выход", "Следующий вопрос"
CHOOSE_ANSWER = "Выберите ответ"
PRESS_CHECK = "Нажмите кнопку ПРОВЕРИТЬ"
SHOW_TEACHER = "Покажите результат учителю"
ACCEPTED = "Ответ принят"
FRAME_CAPTION = "Выберите ответ (изменения вносите до ПРОВЕРКИ)"

# Accessible descriptions of the labels whose text changes.
PROMPT, ERRORS, NUMBER, STATUS, OUT_OF = "Вопрос", "Число ошибок", "Номер вопроса", "Состояние ответа", "Всего вопросов"

TOOLBOX = "Панель элементов: стрелка указывает на "
TOOLS = ("TextBox (Текстовое поле)", "Label (Метка)", "CommandButton (Командная кнопка)",
         "PictureBox (Графическое поле)")
PROPERTIES = ("Caption", "Alignment", "Fond", "BackColor")
NAME_THE_OBJECT = "Как называется указанный на рисунке объект?"

# The lesson's answers, written out here on their own so that the run is judged
# against the lesson and not against the program's table: prompt -> (captions, right one).
BY_PROMPT = {
    "С помощью какого свойства можно менять заголовок формы?":
        (("Name", "Caption", "Fond", "Alignment"), "Caption"),
    "Что можно изменить в выбранном объекте?":
        (("Набор свойств", "Набор методов", "Значения свойств", "Ничего нельзя изменить"), "Значения свойств"),
    "Какое свойство объекта позволяет изменять шрифт, стиль начертания шрифта?": (PROPERTIES, "Fond"),
    "Вводить информацию можно в:":
        (("TextBox (Те\u0445стовое поле)",) + TOOLS[1:], "TextBox (Те\u0445стовое поле)"),
    "Информация какого типа находится в текстовом поле?":
        (("Строковая", "Числовая", "Логическая", "Любая"), "Строковая"),
    "Какое свойство метки или текстового поля позволяет выравнивать информацию (слева, справа, по центру)?":
        (PROPERTIES, "Alignment"),
}
# The four picture questions share prompt and captions; the picture tells the tool.
BY_PICTURE = {
    TOOLBOX + "второй ряд справа": TOOLS[0],
    TOOLBOX + "второй ряд слева": TOOLS[1],
    TOOLBOX + "первый ряд справа": TOOLS[3],
    TOOLBOX + "третий ряд справа": TOOLS[2],
}


def role_name(pyatspi, role):
    """A role in words for messages, the same on every release: ROLE_PUSH_BUTTON is "push button"."""
    try:
        return str(pyatspi.Role(role)).removeprefix("ROLE_").lower().replace("_", " ")
    except KeyError:      # a role newer than this pyatspi
        return f"role {int(role)}"


class Node:
    """One accessible, read once; description and extents only when asked for."""

    def __init__(self, acc, pyatspi):
        self.acc = acc
        self._pyatspi = pyatspi
        self.path = acc.path
        self.role = acc.getRole()
        self.name = acc.name or ""
        states = acc.getState()
        self.visible = states.contains(pyatspi.STATE_VISIBLE)
        self.focused = states.contains(pyatspi.STATE_FOCUSED)
        self.checked = states.contains(pyatspi.STATE_CHECKED)
        self.children = []
        self._description = self._extents = None

    @property
    def description(self):
        if self._description is None:
            self._description = self.acc.description or ""
        return self._description

    @property
    def extents(self):
        if self._extents is None:
            try:
                self._extents = tuple(self.acc.queryComponent().getExtents(self._pyatspi.DESKTOP_COORDS))
            except NotImplementedError:
                self._extents = (0, 0, 0, 0)
        return self._extents

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()

    def __repr__(self):
        return f"{role_name(self._pyatspi, self.role)} {self.name or self.description!r}"


def clip(a, b):
    x, y = max(a[0], b[0]), max(a[1], b[1])
    right, bottom = min(a[0] + a[2], b[0] + b[2]), min(a[1] + a[3], b[1] + b[3])
    return (x, y, right - x, bottom - y) if right > x and bottom > y else None



class View:
    """The program's accessible tree as read at one moment."""

    def __init__(self, tops, alive, pyatspi):
        self.tops = tops
        self.alive = alive
        self.pyatspi = pyatspi
        main = [t for t in tops if t.name == TITLE]
        self.nodes = list(main[0].walk()) if main else []

    def one(self, what, match):
        if not self.nodes:
            raise Fault(f"the window {TITLE!r} is gone from the accessibility tree")
        found = [n for n in self.nodes if match(n)]
        if len(found) != 1:
            raise Fault(f"expected one {what} in the accessibility tree, found {found}")
        return found[0]

    def button(self, caption):
        return self.one(f"button {caption!r}",
                        lambda n: n.role == self.pyatspi.ROLE_PUSH_BUTTON and n.name == caption)

    def label(self, description):
        return self.one(f"label described {description!r}",
                        lambda n: n.role == self.pyatspi.ROLE_LABEL and n.description == description).name

    def frame(self):
        return self.one("option frame", lambda n: n.role in (self.pyatspi.ROLE_PANEL, self.pyatspi.ROLE_GROUPING))

    def options(self):
        found = [n for n in self.nodes if n.role == self.pyatspi.ROLE_RADIO_BUTTON]
        if len(found) != 4:
            raise Fault(f"expected four option buttons, found {found}")
        return found

    def option(self, caption):
        return self.one(f"option {caption!r}",
                        lambda n: n.role == self.pyatspi.ROLE_RADIO_BUTTON and n.name == caption)

    def picture(self):
        """Names of the question pictures showing now."""
        return [n.name for n in self.nodes if n.name.startswith(TOOLBOX) and n.visible]

    def focused(self):
        hits = [n for top in self.tops for n in top.walk() if n.focused]
        return hits[0] if len(hits) == 1 else None

    def notice(self):
        """(text, buttons) of the message box up now, or None."""
        for top in self.tops:
            if top.name == TITLE or not top.visible:
                continue
            if top.name != NOTICE_TITLE:
                raise Fault(f"a window {top!r} other than the notice {NOTICE_TITLE!r} showed")
            text = " ".join(n.name for n in top.walk() if n.role == self.pyatspi.ROLE_LABEL and n.name)
            # A description may only say the text again, for screen readers that read a notice by it.
            if top.description and top.description != text:
                text += f" (described {top.description!r})"
            buttons = [n for n in top.walk() if n.role == self.pyatspi.ROLE_PUSH_BUTTON]
            return text, buttons
        return None

    def question(self):
        """(number, prompt, the four captions as shown top to bottom, picture names)."""
        options = sorted(self.options(), key=lambda n: n.extents[1])
        return self.label(NUMBER), self.label(PROMPT), [o.name for o in options], self.picture()

    def summary(self):
        try:
            notice = self.notice()
            return (f"number {self.label(NUMBER)!r}, errors {self.label(ERRORS)!r}, "
                    f"status {self.label(STATUS)!r}, prompt {self.label(PROMPT)[:40]!r}, "
                    f"focus {self.focused()!r}, notice {notice[0] if notice else None!r}, "
                    f"program {'running' if self.alive else 'ended'}")
        except Exception as e:
            return f"screen unreadable: {e}"


class Screen:
    """Reads the program's accessible tree afresh on every call."""

    def __init__(self, world, program):
        self.world = world
        self.program = program
        self.pyatspi = world.atspi()

    def _tree(self, acc):
        node = Node(acc, self.pyatspi)
        for child in list(acc):
            if child is not None:
                node.children.append(self._tree(child))
        return node

    def view(self):
        alive = self.program.alive()
        try:
            self.program.app.clear_cache()
            tops = [self._tree(top) for top in list(self.program.app) if top is not None]
        except Exception:
            # The application went away under us (it is ending); an empty tree says so.
            tops = []
        return View(tops, alive, self.pyatspi)

    def __getattr__(self, name):
        # screen.label(...) and the like: a fresh view for one question, asked at once.
        view_method = getattr(View, name)
        return lambda *args: view_method(self.view(), *args)


def judge(prompt, captions, pictures):
    """The right caption of the question on screen; a fault if the screen is not a lesson question."""
    if prompt == NAME_THE_OBJECT:
        if sorted(captions) != sorted(TOOLS):
            raise Fault(f"captions {captions} do not belong to {prompt!r}")
        if len(pictures) != 1:
            raise Fault(f"{prompt!r} shows the pictures {pictures}, not exactly one")
        return BY_PICTURE[pictures[0]]
    if prompt not in BY_PROMPT:
        raise Fault(f"the prompt {prompt!r} is no question of the lesson")
    expected, right = BY_PROMPT[prompt]
    if sorted(captions) != sorted(expected):
        raise Fault(f"captions {captions} do not belong to {prompt!r} (expected {list(expected)})")
    if pictures:
        raise Fault(f"{prompt!r} shows the pictures {pictures}, which belong to no such question")
    return right


class Pupil:
    """Plays the quiz; the subclasses say whether by mouse or keyboard."""

    def __init__(self, world, program):
        self.world = world
        self.program = program
        self.screen = Screen(world, program)

    def summary(self):
        return self.screen.view().summary()

    def wait(self, what, probe, timeout=WAIT):
        """Waits for probe(view); a notice that comes up meanwhile is a fault at once."""
        def guarded():
            view = self.screen.view()
            notice = view.notice()
            if notice:
                raise Fault(f"{what}: the notice {notice[0]!r} came up instead")
            return probe(view)
        return wait_for(f"{what} did not show", guarded, timeout, self.summary)

    def wait_notice(self, text):
        def up():
            if not self.program.alive():
                raise Fault(f"the program ended (status {self.program.proc.returncode}) "
                            f"instead of showing {text!r}")
            return self.screen.notice()
        shown, buttons = wait_for(f"the notice {text!r} did not come up", up, detail=self.summary)
        if shown != text:
            raise Fault(f"notice text: expected {text!r}, observed {shown!r}")
        if len(buttons) != 1:
            raise Fault(f"the notice {text!r} has the buttons {buttons}, not exactly one")
        self.dismiss(buttons[0])
        wait_for(f"the notice {text!r} did not go away", lambda: self.screen.notice() is None)
        if not self.program.alive():
            raise Fault(f"the program ended after the notice {text!r}")

    def start(self):
        self.press(START)
        self.wait("position 1 after the start",
                  lambda v: v.label(NUMBER) == "1" and v.label(PROMPT) and all(o.visible for o in v.options()))

    def answer(self, right, errors_before, pictures=None):
        """Chooses the right or a wrong option, checks it; returns the new error count.
        pictures: what the question showed on arrival, if a refusal has hidden it since."""
        number, prompt, captions, showing = self.screen.question()
        good = judge(prompt, captions, showing if pictures is None else pictures)
        target = good if right else next(c for c in captions if c != good)
        self.choose(target)
        self.press(CHECK)
        errors = errors_before + (0 if right else 1)
        self.wait(f"the judgement of {target!r} at position {number}",
                  lambda v: v.label(STATUS) == ACCEPTED and v.label(ERRORS) == str(errors))
        return errors

    def next(self, number):
        self.press(NEXT)
        self.wait(f"position {number}", lambda v: v.label(NUMBER) == str(number) and v.label(STATUS) == "")


class MousePupil(Pupil):
    def click(self, node, area=None):
        box = clip(node.extents, area or CLIENT)
        if box is None:
            raise Fault(f"{node!r} has no visible part to click (extents {node.extents})")
        x, y = box[0] + box[2] // 2, box[1] + box[3] // 2
        self.world.xdotool("mousemove", str(x), str(y), "click", "1")

    def press(self, caption):
        node = self.screen.button(caption)
        if not node.visible:
            raise Fault(f"the button {caption!r} is hidden")
        self.click(node)

    def choose(self, caption):
        view = self.screen.view()
        self.click(view.option(caption), clip(view.frame().extents, CLIENT))
        self.wait(f"the option {caption!r} chosen", lambda v: v.option(caption).checked)

    def dismiss(self, ok):
        self.click(ok, ok.extents)


class KeyboardPupil(Pupil):
    def key(self, name):
        self.world.xdotool("key", name)

    def focus_to(self, what, match, back=False):
        """Tabs (or Shift+Tabs) until match(focused node); returns that node."""
        key = "shift+Tab" if back else "Tab"
        for _ in range(40):
            now = wait_for("no control has the keyboard focus", lambda: self.screen.focused(), detail=self.summary)
            if match(now):
                return now
            self.key(key)
            wait_for(f"{key} did not move the focus on from {now!r}",
                     lambda: (f := self.screen.focused()) is not None and f.path != now.path,
                     detail=self.summary)
        raise Fault(f"{key} never brought the focus to {what}")

    def press(self, caption, back=False):
        self.focus_to(f"the button {caption!r}",
                      lambda n: n.role == self.screen.pyatspi.ROLE_PUSH_BUTTON and n.name == caption, back)
        self.key("space")

    def choose(self, caption):
        self.focus_to("an option", lambda n: n.role == self.screen.pyatspi.ROLE_RADIO_BUTTON)
        for _ in range(8):
            now = self.screen.focused()
            if now.name == caption:
                break
            target = self.screen.option(caption)
            self.key("Down" if target.extents[1] > now.extents[1] else "Up")
            wait_for(f"the arrow keys did not move the focus on from {now!r}",
                     lambda: (f := self.screen.focused()) is not None and f.path != now.path,
                     detail=self.summary)
        else:
            raise Fault(f"the arrow keys never reached the option {caption!r}")
        if not self.screen.option(caption).checked:
            self.key("space")
        self.wait(f"the option {caption!r} chosen", lambda v: v.option(caption).checked)

    def dismiss(self, ok):
        self.key("space")


def play(pupil, last, wrong=(), seen=None):
    """Answers positions 1..last (right except those in wrong), moving on between them.
    Returns the error count; seen collects what each question showed."""
    errors = 0
    for number in range(1, last + 1):
        if number > 1:
            pupil.next(number)
        if seen is not None:
            _, prompt, captions, pictures = pupil.screen.question()
            seen.append((prompt, tuple(pictures)))
        errors = pupil.answer(number not in wrong, errors)
    return errors


def expect_end(pupil, what):
    """Waits for the program to end with no notice on the way; returns its exit status."""
    def ended():
        if pupil.program.alive():
            notice = pupil.screen.notice()
            if notice:
                raise Fault(f"{what}: the notice {notice[0]!r} came up instead of the program ending")
            return False
        return True
    wait_for(f"the program did not end {what}", ended, detail=pupil.summary)
    return pupil.program.proc.returncode
