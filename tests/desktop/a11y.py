"""Reading the program's windows through the accessibility tree (AT-SPI).

Widgets are found by role and accessible name. Qt gives a button, a check
box or a tool button its text as name, a window its title, a box its
accessibleName (the windows set one where the clerk sees a label beside
it). Tables and lists are not walked: a product grid has thousands of cells
and each one is a call over the bus; their rows are read through the table
interface instead.
"""

import pyatspi

ROLE = pyatspi  # ROLE.ROLE_PUSH_BUTTON and the like

# Roles whose children are cells: never walked while searching.
_CELL_PARENTS = {pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST, pyatspi.ROLE_TREE,
                 pyatspi.ROLE_LIST_BOX}


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def applications(name):
    desktop = pyatspi.Registry.getDesktop(0)
    out = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            out.append(app)
    return out


def role(acc):
    return acc.getRole()


def states(acc):
    return acc.getState()


def showing(acc):
    s = acc.getState()
    return s.contains(pyatspi.STATE_SHOWING) and s.contains(pyatspi.STATE_VISIBLE)


def visible(acc):
    """Shown, though perhaps scrolled or clipped out of sight (a child
    window larger than the area that holds it is not "showing")."""
    return acc.getState().contains(pyatspi.STATE_VISIBLE)


def focused(acc):
    return acc.getState().contains(pyatspi.STATE_FOCUSED)


def active(acc):
    return acc.getState().contains(pyatspi.STATE_ACTIVE)


def enabled(acc):
    return acc.getState().contains(pyatspi.STATE_ENABLED)


def children(acc):
    out = []
    for i in range(acc.childCount):
        c = acc.getChildAtIndex(i)
        if c is not None:
            out.append(c)
    return out


def walk(acc, visible_only=True):
    """Every descendant of acc, tables' cells left out."""
    todo = [acc]
    while todo:
        node = todo.pop(0)
        for c in children(node):
            try:
                # A child window larger than the area that holds it is
                # "offscreen" and loses its visible state; it is there.
                if visible_only and not visible(c) and c.getRole() != pyatspi.ROLE_FRAME:
                    continue
                yield c
                if c.getRole() not in _CELL_PARENTS:
                    todo.append(c)
            except Exception:
                continue


def find_all(root, role_=None, name=None, visible_only=True, match=None):
    out = []
    for acc in walk(root, visible_only):
        if role_ is not None and acc.getRole() != role_:
            continue
        if name is not None and acc.name != name:
            continue
        if match is not None and not match(acc):
            continue
        out.append(acc)
    return out


def find(root, role_=None, name=None, visible_only=True, match=None):
    for acc in walk(root, visible_only):
        if role_ is not None and acc.getRole() != role_:
            continue
        if name is not None and acc.name != name:
            continue
        if match is not None and not match(acc):
            continue
        return acc
    return None


def windows(app):
    """The top-level windows of the application that are on the screen."""
    return [w for w in children(app) if visible(w)]


def window(app, title=None, match=None):
    for w in windows(app):
        if title is not None and w.name != title:
            continue
        if match is not None and not match(w):
            continue
        return w
    return None


def text(acc):
    """What a box shows: its text interface, else its name."""
    try:
        t = acc.queryText()
        return t.getText(0, t.characterCount)
    except NotImplementedError:
        return acc.name
    except Exception:
        return acc.name


def value(acc):
    try:
        return acc.queryValue().currentValue
    except Exception:
        return None


def extents(acc):
    """(x, y, width, height) on the screen."""
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def centre(acc):
    x, y, w, h = extents(acc)
    return x + w // 2, y + h // 2


def press(acc):
    """Runs the widget's default action (what a click does), through the
    accessibility interface."""
    action = acc.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click", "Click", "SetFocus"):
            action.doAction(i)
            return
    action.doAction(0)


class TableView:
    """A table read through its table interface: headers and cell texts."""

    def __init__(self, acc):
        self.acc = acc
        self.table = acc.queryTable()

    @property
    def rows(self):
        return self.table.nRows

    @property
    def columns(self):
        return self.table.nColumns

    def headers(self):
        out = []
        for c in range(self.columns):
            h = self.table.getColumnHeader(c)
            name = h.name if h is not None else ""
            if not name:
                name = self.table.getColumnDescription(c) or ""
            out.append(name)
        return out

    def column(self, header):
        hs = self.headers()
        if header not in hs:
            raise KeyError(f"no column {header!r} in {hs}")
        return hs.index(header)

    def cell(self, row, column):
        if isinstance(column, str):
            column = self.column(column)
        acc = self.table.getAccessibleAt(row, column)
        return acc

    def cell_text(self, row, column):
        acc = self.cell(row, column)
        if acc is None:
            return None
        return text(acc)

    def column_texts(self, column):
        if isinstance(column, str):
            column = self.column(column)
        return [self.cell_text(r, column) for r in range(self.rows)]

    def row_texts(self, row):
        return [self.cell_text(row, c) for c in range(self.columns)]


def describe(acc, depth=0, out=None, max_depth=14):
    """The tree below acc as indented lines (role, name, states, place),
    for the failure report; tables show their size and headers only."""
    out = [] if out is None else out
    try:
        st = acc.getState()
        flags = "".join(f for f, state in (("S", pyatspi.STATE_SHOWING), ("F", pyatspi.STATE_FOCUSED),
                                            ("A", pyatspi.STATE_ACTIVE)) if st.contains(state))
        try:
            place = extents(acc)
        except Exception:
            place = None
        line = f"{'  ' * depth}{acc.getRoleName()} {acc.name!r} [{flags}] {place}"
        if acc.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_LABEL):
            line += f" text={text(acc)!r}"
        out.append(line)
        if acc.getRole() in _CELL_PARENTS:
            try:
                t = TableView(acc)
                out.append(f"{'  ' * depth}  ({t.rows} rows, columns {t.headers()})")
            except Exception:
                pass
            return out
        if depth < max_depth and (depth == 0 or st.contains(pyatspi.STATE_SHOWING)):
            for c in children(acc):
                describe(c, depth + 1, out, max_depth)
    except Exception as e:
        out.append(f"{'  ' * depth}(gone: {e})")
    return out
