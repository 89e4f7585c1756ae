#pragma once

#include <QWidget>

namespace quorvel {

class WindowHost;

// Base of the start-up, first-run and update progress windows: while the
// no-close flag is set, closing asks "Deseja sair do aplicativo?" and "&Sim"
// ends the program; the home window's button bar is disabled while open.
class BlockingWindow : public QWidget
{
    Q_OBJECT
public:
    BlockingWindow(WindowHost *home, const QString &key);
    ~BlockingWindow() override;

    bool FNaoFecharForm = true;
    QString key() const { return m_key; }

    // Closes the window from outside: clears the flag first.
    void closeSilently();

    // Shows `window` centred in the home window's child area after closing
    // every other child window (blocking windows close without asking).
    static void openCentred(WindowHost *home, BlockingWindow *window);

protected:
    void closeEvent(QCloseEvent *event) override;
    void applyPanelColour(QWidget *panel);
    WindowHost *m_home;

private:
    QString m_key;
};

} // namespace quorvel
