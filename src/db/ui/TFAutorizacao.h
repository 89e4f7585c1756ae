#pragma once

#include "widgets/BlockingWindow.h"

#include <QTimer>

class QLabel;

namespace quorvel {

class WindowHost;

// Start-up window: runs the schema upgrade when the program's version
// differs from the database's, then routes to the first-run window or to a
// full synchronisation.
class TFAutorizacao : public BlockingWindow
{
    Q_OBJECT
public:
    explicit TFAutorizacao(WindowHost *home);

    bool NaoFecharFormLocal = false;

    bool Upgrade();
    void setMessage(const QString &text);

    // Opens the window inside the home window (closing the other children).
    static TFAutorizacao *open(WindowHost *home);

Q_SIGNALS:
    void finished();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void onTimer();
    void routeFirstRun();
    void routeUpdate();

    QLabel *m_message;
    QTimer m_timer;
};

} // namespace quorvel
