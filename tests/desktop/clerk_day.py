#!/usr/bin/python3
"""A clerk's day at a real desktop, with the real program and the reference
server: a new installation's first synchronisation and its restart, a new
order with customer and table, a search typed fast while the combos window
opens by itself, quantities, "Promoções", "Pedidos" and the bonus window
over the order, a kit, finishing and sending, the order list changing
status by itself; then the database after the program closed it.

Run through CTest (label "desktop") or by hand:
    /usr/bin/python3 tests/desktop/clerk_day.py --build build
With --screenshots it instead writes the main windows at 1024x768 and
1366x768 into <build>/desktop-screenshots.
"""

import argparse
import os
import shutil
import sys
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import Desktop, DesktopError, Gone, log  # noqa: E402


# How long a window may take to come to the front or take the keyboard
# before the check says it does not: a hang guard for states that arrive
# through the X server, far above the milliseconds they take.
SETTLE_GUARD_SECONDS = 30


class Checks:
    """Checks that do not stop the day: each failing one is reported, and the
    day goes on while the program is there to go on with."""

    def __init__(self):
        self.passed = []
        self.failed = []

    def check(self, name, ok, detail=""):
        if ok:
            self.passed.append(name)
            log("ok  ", name)
        else:
            self.failed.append(f"{name}: {detail}" if detail else name)
            log("FAIL", name, detail)
        return ok


class Clerk:
    def __init__(self, desktop, program, checks):
        import a11y
        self.a = a11y
        self.d = desktop
        self.p = program
        self.c = checks

    # -- finding things ------------------------------------------------------

    def app(self):
        return self.d.wait_until("the program on the accessibility bus", self.p.app)

    def home(self):
        def find():
            app = self.p.app()
            if app is None:
                if not self.p.copies():
                    raise Gone("the program is no longer running")
                return None
            for w in self.a.windows(app):
                if self.a.find(w, self.a.ROLE.ROLE_PUSH_BUTTON, "Novo Pedido"):
                    return w
            return None
        return self.d.wait_until("the home window with its \"Novo Pedido\" button", find)

    def search(self, order, word):
        """The word typed into the search box and Enter; waits for its
        products."""
        box = self.labelled(order, "Pesquisa", self.a.ROLE.ROLE_TEXT)
        self.click(box)
        self.d.key("ctrl+a")
        self.d.type_text(word)
        self.d.key("Return")
        products = self.table(order, "Produtos")
        self.d.wait_until(f"products found for \"{word}\"", lambda: products.rows > 0)

    def start_again_with_order(self, program):
        """After the program ended: started again, "Novo Pedido", the first
        customer and table, the combos window closed, "dipirona" searched.
        Returns the order window."""
        program.start()
        home = self.home()
        self.click(self.button(home, "Novo Pedido"))
        order = self.frame("Cadastro de Pedido")
        self.choose_first(self.combo(order, "Razão Social"))
        self.choose_first(self.combo(order, "Tabela"))
        combos = self.d.wait_until("the combos window to open by itself", self.combos_window)
        self.close_dialog(combos)
        self.search(order, "dipirona")
        return order

    def home_or_message(self):
        """"home" once the home window shows its buttons; the text of a
        message the program shows instead."""
        app = self.p.app()
        if app is None:
            if not self.p.copies():
                raise Gone("the program is no longer running")
            return None
        for w in self.a.windows(app):
            if w.getRole() in (self.a.ROLE.ROLE_DIALOG, self.a.ROLE.ROLE_ALERT) and self.a.find(
                    w, self.a.ROLE.ROLE_PUSH_BUTTON):
                return self.dialog_text(w) or "a message"
            if self.a.find(w, self.a.ROLE.ROLE_PUSH_BUTTON, "Novo Pedido"):
                return "home"
        return None

    def frame(self, title):
        """A child window of the home window (its title), shown."""
        def find():
            home = self.home()
            return self.a.find(home, match=lambda acc: acc.name.strip() == title
                               and acc.getRole() in (self.a.ROLE.ROLE_INTERNAL_FRAME, self.a.ROLE.ROLE_FRAME))
        return self.d.wait_until(f"the window \"{title}\"", find)

    def frame_if_open(self, title):
        home = self.home()
        return self.a.find(home, match=lambda acc: acc.name.strip() == title
                           and acc.getRole() in (self.a.ROLE.ROLE_INTERNAL_FRAME, self.a.ROLE.ROLE_FRAME))

    def labelled(self, root, label, role):
        """The widget of role that follows the label in its parent: a drop-down
        list's accessible name is its current entry, so it is found by the
        label beside it."""
        def find():
            lab = self.a.find(root, self.a.ROLE.ROLE_LABEL, label)
            if lab is None:
                return None
            siblings = self.a.children(lab.parent)
            after = siblings[siblings.index(lab) + 1:]
            for acc in after:
                if acc.getRole() == role:
                    return acc
            return None
        return self.d.wait_until(f"the {role} beside \"{label}\"", find)

    def combo(self, root, label):
        return self.labelled(root, label, self.a.ROLE.ROLE_COMBO_BOX)

    def named(self, root, name, role=None):
        return self.d.wait_until(f"\"{name}\"", lambda: self.a.find(root, role, name))

    def button(self, root, name):
        return self.named(root, name, self.a.ROLE.ROLE_PUSH_BUTTON)

    def dialogs(self):
        app = self.p.app()
        if app is None:
            return []
        return [w for w in self.a.windows(app)
                if w.getRole() in (self.a.ROLE.ROLE_DIALOG, self.a.ROLE.ROLE_ALERT)]

    def dialog_text(self, dialog):
        parts = [dialog.name]
        for acc in self.a.walk(dialog):
            if acc.getRole() == self.a.ROLE.ROLE_LABEL:
                parts.append(self.a.text(acc))
        return " ".join(p for p in parts if p)

    def answer(self, containing, button):
        """Waits for the question whose text holds containing and presses
        button on it (a click through the X server)."""
        def find():
            for dlg in self.dialogs():
                if containing in self.dialog_text(dlg):
                    return dlg
            return None
        dlg = self.d.wait_until(f"the question \"{containing}\"", find)
        b = self.d.wait_until(f"its button \"{button}\"", lambda: self.a.find(
            dlg, self.a.ROLE.ROLE_PUSH_BUTTON, match=lambda acc: acc.name.replace("&", "").startswith(button)))
        self.click(b)
        self.d.wait_until(f"the question \"{containing}\" to close", lambda: not self.a.showing(dlg) or dlg not in self.dialogs())

    def settle_quantity(self, items, rows):
        """After a quantity's Enter: answers "Sim" to the quantity rules'
        questions until the order shows rows products."""
        while True:
            state = self.d.wait_until(f"{rows} products in the order, or a question", lambda: (
                "question" if self.question() else "done" if items.rows >= rows else None))
            if state == "done":
                return
            dlg = self.question()
            log("question:", self.dialog_text(dlg))
            self.click(self.d.wait_until("its \"Sim\"", lambda: self.a.find(
                dlg, self.a.ROLE.ROLE_PUSH_BUTTON, match=lambda acc: acc.name.replace("&", "") == "Sim")))
            self.d.wait_until("the question to close", lambda: dlg not in self.dialogs())

    def question(self):
        for dlg in self.dialogs():
            if self.a.find(dlg, self.a.ROLE.ROLE_PUSH_BUTTON, match=lambda acc: acc.name.replace("&", "") == "Sim"):
                return dlg
        return None

    def choose_first(self, combo):
        """Opens a drop-down list with a click and takes its first entry."""
        self.click(combo)
        self.d.key("Down", "Return")
        return self.d.wait_until("an entry chosen", lambda: combo.name.strip())

    def click(self, acc, double=False):
        x, y = self.a.centre(acc)
        self.d.click_at(x, y, double=double)

    def table(self, root, name):
        acc = self.d.wait_until(f"the grid \"{name}\"", lambda: self.a.find(root, self.a.ROLE.ROLE_TABLE, name))
        return self.a.TableView(acc)

    def table_with_header(self, root, header):
        def find():
            for acc in self.a.find_all(root, self.a.ROLE.ROLE_TABLE):
                try:
                    if header in self.a.TableView(acc).headers():
                        return acc
                except Exception:
                    continue
            return None
        return self.a.TableView(self.d.wait_until(f"a grid with the column \"{header}\"", find))

    def box_text(self, root, name):
        return self.a.text(self.named(root, name))

    def combos_window(self):
        for w in self.dialogs():
            for t in self.a.find_all(w, self.a.ROLE.ROLE_TABLE):
                if "Nome Combo" in self.a.TableView(t).headers():
                    return w
        return None

    def close_dialog(self, dialog):
        """A click on the close button that the window manager draws at the
        right end of the dialog's title bar."""
        x, y, w, h = self.a.extents(dialog)
        self.d.click_at(x + w - 10, max(0, y - 11))
        self.d.wait_until("the dialog to close", lambda: dialog not in self.dialogs())

    def click_title(self, window, double=False):
        """A click on the window's title bar, drawn by the window manager
        just above the window's own area."""
        x, y, w, h = self.a.extents(window)
        self.d.click_at(x + w // 2, max(0, y - 8), double=double)

    def fills_screen(self, window):
        """The window's area reaches every edge of the screen but the top,
        where the window manager draws its title bar."""
        x, y, w, h = self.a.extents(window)
        return x == 0 and w == self.d.size[0] and y + h == self.d.size[1]

    def settles(self, what, condition):
        """Waits for a state that follows at once from what the clerk did
        but reaches the accessibility tree through the X server's events
        (activation, focus). A state that has not come within the guard
        never comes: the check fails and the day goes on."""
        try:
            self.d.wait_until(what, condition, guard=SETTLE_GUARD_SECONDS)
            return True
        except DesktopError:
            return False

    def maximised(self, frame):
        """A child window that fills the home window's child area."""
        pane = frame.parent
        return self.a.extents(frame) == self.a.extents(pane)

    def in_front(self, frame):
        """A child window in front: shown, the active one, and holding the
        keyboard focus."""
        if not self.a.showing(frame):
            return False
        for acc in [frame] + list(self.a.walk(frame)):
            if self.a.focused(acc):
                return True
        return False

    def close_frame(self, frame):
        """A click on the close button of the child window's title bar (the
        toolkit draws it, at the right end). A child window left behind
        another one is first given the focus through the accessibility
        interface, so that the day can go on."""
        title = frame.name.strip()
        if not self.in_front(frame):
            frame.queryComponent().grabFocus()
            self.settles(f"\"{title}\" in front", lambda: self.in_front(frame))
        x, y, w, h = self.a.extents(frame)
        self.d.click_at(x + w - 16, y + 11)
        self.d.wait_until(f"\"{title}\" to close", lambda: not self.frame_if_open(title))

    def close_program(self):
        home = self.home()
        self.click_title(home)
        self.d.key("alt+F4")
        self.d.wait_until("the program to end", lambda: not self.p.copies())

    @staticmethod
    def name_column(table):
        for h in ("Nome Produto", "Produto", "Descrição", "Nome"):
            if h in table.headers():
                return h
        return 1

    def search_outcome(self, products, word):
        for dlg in self.dialogs():
            if "não encontrou" in self.dialog_text(dlg):
                return "notice"
        if products.rows and all(word in (n or "").upper()
                                 for n in products.column_texts(self.name_column(products))):
            return "found"
        return None

    # -- what the order window shows -------------------------------------------

    def order_state(self, window):
        """Customer, table, the rows of the order and the totals."""
        items = self.table(window, "Itens do Pedido")
        rows = []
        if items.rows:
            headers = items.headers()
            for r in range(items.rows):
                rows.append(tuple(items.row_texts(r)))
        totals = {n: self.a.text(self.labelled(window, n, self.a.ROLE.ROLE_TEXT))
                  for n in ("Total Ped.", "Total Disp.", "Total Liq.")}
        return {
            "customer": self.combo(window, "Razão Social").name,
            "table": self.combo(window, "Tabela").name,
            "rows": rows,
            "totals": totals,
        }


def write_tree(program, folder):
    """The program's accessibility tree, next to the failure's screenshot."""
    try:
        import a11y
        app = program.app()
        if app is None:
            return
        path = os.path.join(folder, "accessibility-tree.txt")
        with open(path, "w") as f:
            f.write("\n".join(a11y.describe(app)) + "\n")
        log("accessibility tree", path)
    except Exception as e:
        log("could not write the accessibility tree:", e)


def run_day(args):
    checks = Checks()
    build = os.path.abspath(args.build)
    source = os.path.abspath(args.source)
    work = os.path.join(build, "desktop-test")
    if os.path.exists(work):
        shutil.rmtree(work)
    os.makedirs(work)
    failures = os.path.join(build, "desktop-failures")
    if os.path.exists(failures):
        shutil.rmtree(failures)
    desktop = Desktop(work, size=(1366, 768), failure_dir=failures)
    import program as prog
    p = None
    try:
        desktop.start()
        server = prog.ReferenceServer(desktop, build, status_step_seconds=3).start()
        folder = os.path.join(work, "folder")
        synced = os.environ.get("QUORVEL_DESKTOP_SYNCED_FOLDER")
        if synced:
            # A debugging aid: a folder after its first synchronisation
            # (a copy of desktop-test/folder) skips the first start.
            shutil.copytree(synced, folder)
            prog.point_folder(source, build, folder, server.port)
        else:
            prog.make_folder(source, build, folder, server.port)
        p = prog.Program(desktop, build, folder, extra_env={"QUORVEL_WORKER_PASS_MS": "300"})
        clerk = Clerk(desktop, p, checks)
        day(clerk, desktop, p, checks, folder)
    except Exception as e:
        checks.check("the day goes to its end", False, f"{e}")
        traceback.print_exc()
        desktop.screenshot("failure")
        if p is not None:
            write_tree(p, failures)
    finally:
        desktop.stop()
    print()
    print(f"{len(checks.passed)} passed, {len(checks.failed)} failed")
    for f in checks.failed:
        print("  failed:", f)
    if checks.failed:
        print(f"screenshots and logs: {failures} and {work}")
    return 0 if not checks.failed else 1


def day(clerk, d, p, checks, folder):
    a = clerk.a
    R = a.ROLE
    import program as prog

    # 1. A new installation starts: its first synchronisation, the download
    #    of the distributor's logo and the restart that follows it.
    p.start()
    clerk.app()
    if not os.environ.get("QUORVEL_DESKTOP_SYNCED_FOLDER"):
        code = p.follow_restart()
        checks.check("the first copy ends with code 0 for its restart", code == 0, f"code {code}")
    shown = d.wait_until("the restarted copy's home window or a message", lambda: clerk.home_or_message())
    if shown != "home":
        checks.check("the restarted copy opens without a message", False, shown)
        # A clerk closes the message and starts the program again.
        for dlg in clerk.dialogs():
            clerk.click(d.wait_until("the message's button", lambda: a.find(dlg, R.ROLE_PUSH_BUTTON)))
        d.wait_until("the program to end", lambda: not p.copies())
        p.start()
    else:
        checks.check("the restarted copy opens without a message", True)
    home = clerk.home()
    d.screenshot("home-after-restart")
    if not checks.check("the home window fills the screen", clerk.fills_screen(home), str(a.extents(home))):
        # A clerk maximises it: a double click on its title bar.
        clerk.click_title(home, double=True)
        d.wait_until("the home window maximised", lambda: clerk.fills_screen(home))

    # The clerk waits for the update the restarted copy runs at once: a new
    # order before its customers arrive is answered "Não existe nenhum
    # cliente", as it should be.
    def synchronised():
        try:
            with open(os.path.join(folder, "Logs", "quorvel.log"), encoding="utf-8", errors="replace") as f:
                return "Synchronisation AtualizaGeral ended" in f.read()
        except OSError:
            return False
    d.wait_until("the first synchronisation to end", synchronised, screenshot=False)

    # 2. A new order: customer and table.
    clerk.click(clerk.button(home, "Novo Pedido"))
    order = clerk.frame("Cadastro de Pedido")
    d.wait_until("the order window in front", lambda: a.showing(order))
    customer = clerk.combo(order, "Razão Social")
    table = clerk.combo(order, "Tabela")
    clerk.choose_first(customer)
    # 3. Right away, at a fast typist's speed (25 ms a key), the search
    #    word: it is typed before the combos window opens by itself (300 ms
    #    after the table), so every letter belongs in the search box and
    #    none in the combos window, however busy the program is.
    search = clerk.labelled(order, "Pesquisa", R.ROLE_TEXT)
    clerk.click(table)
    d.key("Down", "Return")
    clerk.click(search)
    d.type_text("dipirona", delay_ms=25)
    d.wait_until("a table chosen", lambda: table.name.strip())
    combos = d.wait_until("the combos window to open by itself", clerk.combos_window)
    d.screenshot("combos-by-itself")
    kits = clerk.table_with_header(combos, "Nome Combo")
    counts = kits.column_texts("Qtd")
    checks.check("the combos window's counts took none of the typed letters",
                 all(t is None or t.strip().lstrip("-").isdigit() or not t.strip() for t in counts), str(counts))
    checks.check("every letter typed before the combos window is in the search box",
                 a.text(search).upper() == "DIPIRONA", repr(a.text(search)))
    clerk.close_dialog(combos)

    # 4. The products found; quantities typed fast into "Qtde." (the search
    #    puts the keyboard on the first product's quantity). A question of
    #    the quantity rules (sale multiple, stock) is answered "Sim".
    products = clerk.table(order, "Produtos")
    items = clerk.table(order, "Itens do Pedido")
    clerk.click(search)
    if a.text(search).upper() != "DIPIRONA":
        d.key("ctrl+a")
        d.type_text("dipirona")
    d.key("Return")
    d.wait_until("products found for \"dipirona\"", lambda: products.rows > 0)
    names = products.column_texts(clerk.name_column(products))
    checks.check("every product found names dipirona", all("DIPIRONA" in (n or "").upper() for n in names), str(names))
    d.screenshot("search-dipirona")
    d.type_text("12", delay_ms=40)
    d.key("Return")
    clerk.settle_quantity(items, 1)
    d.key("Down")
    d.type_text("7", delay_ms=40)
    d.key("Return")
    clerk.settle_quantity(items, 2)
    typed = items.column_texts("Qtde.")
    checks.check("the order holds both quantities typed", len(typed) == 2 and all(
        (q or "").strip().isdigit() and int(q) > 0 for q in typed), str(typed))
    d.screenshot("order-with-quantities")

    # 5. Windows opened over the order, with the search's products listed,
    #    and closed again: each comes to the front, the program stays, the
    #    order keeps its customer, table, rows and totals.
    before = clerk.order_state(order)
    checks.check("the order window shows its customer and table", bool(before["customer"] and before["table"]),
                 str(before))
    over_the_order = [("Promoções", lambda: clerk.button(clerk.home(), "Promoções"), "Promoções"),
                      ("Pedidos", lambda: clerk.button(clerk.home(), "Pedidos"), "Pedidos"),
                      ("the bonus button", lambda: clerk.named(order, "Descontos Bônus", R.ROLE_PUSH_BUTTON),
                       "Descontos Bônus")]
    for what, button, title in over_the_order:
        if what == "the bonus button" and not checks.check(
                "the bonus button is shown for the customer",
                a.find(order, R.ROLE_PUSH_BUTTON, "Descontos Bônus") is not None):
            continue
        clerk.click(button())
        try:
            w = clerk.frame(title)
            checks.check(f"the program is still there after {what}", True)
        except Gone:
            checks.check(f"the program is still there after {what}", False, "it ended (see program.log)")
            # A clerk starts it again: the order's rows are in the database.
            order = clerk.start_again_with_order(p)
            before = clerk.order_state(order)
            continue
        checks.check(f"\"{title}\" comes to the front with the keyboard",
                     clerk.settles(f"\"{title}\" in front", lambda: clerk.in_front(w)))
        checks.check(f"\"{title}\" is maximised in the home window's child area", clerk.maximised(w),
                     str(a.extents(w)))
        d.screenshot(f"over-the-order-{title}")
        clerk.close_frame(w)
        try:
            order = clerk.frame("Cadastro de Pedido")
        except Gone:
            checks.check(f"the program is still there after closing \"{title}\"", False, "it ended")
            order = clerk.start_again_with_order(p)
            before = clerk.order_state(order)
            continue
        after = clerk.order_state(order)
        checks.check(f"the order is intact after {what}", after == before, f"{before} -> {after}")
        if after != before:
            if not (after["customer"] and after["table"]):
                # The header again (the first customer and table, as chosen
                # at the start), so that the day can go on.
                clerk.choose_first(clerk.combo(order, "Razão Social"))
                clerk.choose_first(clerk.combo(order, "Tabela"))
                combos = d.wait_until("the combos window to open by itself", clerk.combos_window)
                clerk.close_dialog(combos)
                clerk.search(order, "dipirona")
            before = clerk.order_state(order)
    items = clerk.table(order, "Itens do Pedido")
    products = clerk.table(order, "Produtos")
    search = clerk.labelled(order, "Pesquisa", R.ROLE_TEXT)

    # 6. A search as clerks type it: no accents, lower case.
    clerk.click(search)
    d.key("ctrl+a")
    d.type_text("alcool", delay_ms=35)
    d.key("Return")
    found = d.wait_until("the products of \"alcool\" or the notice that there are none", lambda: clerk.search_outcome(
        products, "LCOOL"))
    if found == "notice":
        checks.check("\"alcool\" finds \"ÁLCOOL EM GEL 70%\"", False, "the search found nothing")
        clerk.answer("não encontrou", "Fechar")
    else:
        checks.check("\"alcool\" finds \"ÁLCOOL EM GEL 70%\"", True)

    # 7. A kit from the combos window.
    rows_before = items.rows
    clerk.click(clerk.button(order, "Abrir Combos"))
    combos = d.wait_until("the combos window", clerk.combos_window)
    kits = clerk.table_with_header(combos, "Nome Combo")
    # The kit's row by its name, the arrow to its count, the count typed
    # (a key opens the count's editor with it), Enter.
    clerk.click(kits.cell(0, "Nome Combo"))
    d.key("Right")
    d.type_text("1", delay_ms=35)
    d.key("Return")
    d.wait_until("the kit counted", lambda: kits.cell_text(0, "Qtd").strip() == "1")
    d.screenshot("combos-kit")
    clerk.close_dialog(combos)
    d.wait_until("the kit's products in the order", lambda: items.rows > rows_before)
    kit_rows = items.rows - rows_before
    checks.check("the kit's products are in the order", kit_rows > 0, f"{kit_rows} rows")
    state = clerk.order_state(order)

    # 8. Finishing and sending.
    clerk.click(clerk.button(order, "Finalizar"))
    clerk.answer("Deseja gravar o pedido", "Sim")
    clerk.answer("Enviar o pedido", "Sim")
    d.wait_until("the order window emptied", lambda: items.rows == 0 or not a.showing(items.acc))
    total = state["totals"]["Total Ped."]

    # 9. The order list changes status by itself.
    clerk.click(clerk.button(clerk.home(), "Pedidos"))
    orders = clerk.frame("Pedidos")
    grid = clerk.table(orders, "Pedidos")
    d.wait_until("the order in the list", lambda: grid.rows >= 1)
    first = grid.cell_text(0, "Situação")
    d.screenshot("order-list")
    later = d.wait_until("the order's status to change by itself", lambda: (
        lambda s: s if s not in (first, "Transmitindo", "A Enviar") else None)(grid.cell_text(0, "Situação")))
    checks.check("the order list changed the status by itself", later != first, f"{first} -> {later}")
    d.wait_until("the order to reach \"Em Análise\" or later", lambda: grid.cell_text(0, "Situação") in (
        "Em Análise", "Processado", "Faturado", "Em Transito", "Entregue"))
    d.screenshot("order-list-later")

    # 10. The day ends: the program is closed as a clerk closes it.
    clerk.close_program()
    db = os.path.join(folder, "db", "DB.FBD")
    stored = prog.isql(db, "select pedido_id || '|' || status || '|' || total_liquido from pedido")
    checks.check("one order is stored", len(stored) == 1, str(stored))
    if stored:
        pedido, status, stored_total = stored[0][0].split("|")
        checks.check("the stored order went to the server", status in "DEFGHJ", status)
        lines = prog.isql(db, f"select quantidade from pedido_item where pedido_id = '{pedido}'")
        checks.check("the stored order holds the typed products and the kit's",
                     len(lines) == len(state["rows"]), f"{len(lines)} lines, {len(state['rows'])} shown")
        checks.check("the stored total is the order total shown", _money(stored_total) == _money(total),
                     f"{stored_total} / {total}; panel {state['totals']}; rows {state['rows']}")
    working = prog.isql(db, "select count(*) from produtos where quantidade > 0")
    checks.check("the working order is empty", working == [["0"]], str(working))
    synced = prog.isql(db, "select count(*) from parametros where data_hora_atualizacao is not null")
    checks.check("the first synchronisation is recorded", synced == [["1"]], str(synced))


def _money(text):
    t = text.strip().replace("R$", "").strip()
    if "," in t:
        t = t.replace(".", "").replace(",", ".")
    try:
        return round(float(t), 2)
    except ValueError:
        return t


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(here, "..", "..", "build"))
    parser.add_argument("--source", default=os.path.join(here, "..", ".."))
    parser.add_argument("--screenshots", action="store_true")
    parser.add_argument("--screenshots-size", help=argparse.SUPPRESS)
    parser.add_argument("--first-start", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.screenshots_size:
        import screenshots
        return screenshots.run_size(args)
    if args.screenshots:
        import screenshots
        return screenshots.run(args)
    return run_day(args)


if __name__ == "__main__":
    sys.exit(main())
