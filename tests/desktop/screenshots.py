"""Screenshots of the main windows at 1024x768 and 1366x768, for review:
<build>/desktop-screenshots/<width>x<height>/NN-<window>.png.

One demo installation serves both sizes: its first start synchronises and
restarts, the second size starts on the synchronised folder."""

import os
import shutil
import traceback

from desktop import Desktop, log

SIZES = ((1024, 768), (1366, 768))


def run(args):
    """Each size in a process of its own: the accessibility library keeps
    the first bus it met for the life of the process."""
    import subprocess
    import sys

    build = os.path.abspath(args.build)
    out = os.path.join(build, "desktop-screenshots")
    work = os.path.join(build, "desktop-screenshots-work")
    for folder in (out, work):
        if os.path.exists(folder):
            shutil.rmtree(folder)
    os.makedirs(work)
    failed = False
    for i, size in enumerate(SIZES):
        r = subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "clerk_day.py"),
                            "--build", build, "--source", os.path.abspath(args.source),
                            "--screenshots-size", f"{size[0]}x{size[1]}"] + (["--first-start"] if i == 0 else []))
        failed = failed or r.returncode != 0
    log("screenshots in", out)
    return 1 if failed else 0


def run_size(args):
    import program as prog
    from clerk_day import Checks, Clerk

    build = os.path.abspath(args.build)
    source = os.path.abspath(args.source)
    width, height = (int(n) for n in args.screenshots_size.split("x"))
    name = f"{width}x{height}"
    shots = os.path.join(build, "desktop-screenshots", name)
    work = os.path.join(build, "desktop-screenshots-work")
    folder = os.path.join(work, "folder")
    desktop = Desktop(os.path.join(work, name), size=(width, height), failure_dir=shots)
    try:
        desktop.start()
        server = prog.ReferenceServer(desktop, build, status_step_seconds=30).start()
        if args.first_start:
            prog.make_folder(source, build, folder, server.port)
        else:
            prog.point_folder(source, build, folder, server.port)
        p = prog.Program(desktop, build, folder, extra_env={"QUORVEL_WORKER_PASS_MS": "300"})
        clerk = Clerk(desktop, p, Checks())
        p.start()
        clerk.app()
        if args.first_start:
            p.follow_restart()
            if clerk.d.wait_until("the home window or a message", clerk.home_or_message) != "home":
                # The restarted copy refused to start: started again.
                for dlg in clerk.dialogs():
                    clerk.click(desktop.wait_until("the message's button", lambda: clerk.a.find(
                        dlg, clerk.a.ROLE.ROLE_PUSH_BUTTON)))
                desktop.wait_until("the program to end", lambda: not p.copies())
                p.start()
        take(clerk, desktop, shots)
        clerk.close_program()
        return 0
    except Exception:
        traceback.print_exc()
        desktop.screenshot("failure")
        return 1
    finally:
        desktop.stop()


def take(clerk, d, shots):
    a = clerk.a
    R = a.ROLE
    home = clerk.home()
    d.wait_until("the home window's buttons", lambda: a.find(home, R.ROLE_PUSH_BUTTON, "Pedidos"))
    d.screenshot("home", shots)
    clerk.click(clerk.button(home, "Novo Pedido"))
    order = clerk.frame("Cadastro de Pedido")
    clerk.choose_first(clerk.combo(order, "Razão Social"))
    clerk.choose_first(clerk.combo(order, "Tabela"))
    combos = d.wait_until("the combos window", clerk.combos_window)
    d.screenshot("combos", shots)
    clerk.close_dialog(combos)
    search = clerk.labelled(order, "Pesquisa", R.ROLE_TEXT)
    clerk.click(search)
    d.type_text("dipirona")
    d.key("Return")
    products = clerk.table(order, "Produtos")
    d.wait_until("products found", lambda: products.rows > 0)
    d.type_text("12")
    d.key("Return")
    items = clerk.table(order, "Itens do Pedido")
    clerk.settle_quantity(items, 1)
    d.screenshot("order", shots)
    for title in ("Promoções", "Pedidos"):
        clerk.click(clerk.button(clerk.home(), title))
        w = clerk.frame(title)
        d.screenshot(title, shots)
        clerk.close_frame(w)
    bonus = a.find(clerk.frame("Cadastro de Pedido"), R.ROLE_PUSH_BUTTON, "Descontos Bônus")
    if bonus is not None:
        clerk.click(bonus)
        w = clerk.frame("Descontos Bônus")
        d.screenshot("bonus", shots)
        clerk.close_frame(w)
