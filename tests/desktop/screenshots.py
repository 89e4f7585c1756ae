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
    import program as prog
    from clerk_day import Checks, Clerk

    build = os.path.abspath(args.build)
    source = os.path.abspath(args.source)
    out = os.path.join(build, "desktop-screenshots")
    work = os.path.join(build, "desktop-screenshots-work")
    for folder in (out, work):
        if os.path.exists(folder):
            shutil.rmtree(folder)
    os.makedirs(work)
    folder = os.path.join(work, "folder")
    failed = False
    first = True
    for size in SIZES:
        name = f"{size[0]}x{size[1]}"
        shots = os.path.join(out, name)
        desktop = Desktop(os.path.join(work, name), size=size, failure_dir=shots)
        try:
            desktop.start()
            server = prog.ReferenceServer(desktop, build, status_step_seconds=30).start()
            if first:
                prog.make_folder(source, build, folder, server.port)
            else:
                # The same folder, pointed at this run's server.
                prog.point_folder(source, build, folder, server.port)
            p = prog.Program(desktop, build, folder, extra_env={"QUORVEL_WORKER_PASS_MS": "300"})
            clerk = Clerk(desktop, p, Checks())
            p.start()
            clerk.app()
            if first:
                p.follow_restart()
            take(clerk, desktop, shots)
            clerk.close_program()
        except Exception:
            traceback.print_exc()
            desktop.screenshot("failure")
            failed = True
        finally:
            desktop.stop()
        first = False
    log("screenshots in", out)
    return 1 if failed else 0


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
    d.wait_until("a product in the order", lambda: items.rows > 0)
    d.screenshot("order", shots)
    for title in ("Promoções", "Pedidos"):
        clerk.click(clerk.button(home, title))
        w = clerk.frame(title)
        d.screenshot(title, shots)
        clerk.close_frame(w)
    bonus = a.find(clerk.frame("Cadastro de Pedido"), R.ROLE_PUSH_BUTTON, "Descontos Bônus")
    if bonus is not None:
        clerk.click(bonus)
        w = clerk.frame("Descontos Bônus")
        d.screenshot("bonus", shots)
        clerk.close_frame(w)
