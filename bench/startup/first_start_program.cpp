// The program as its executable runs it, with one addition for the
// first-start benchmark: when the first-run window opens, the user number in
// QUORVEL_BENCH_USER is typed into it and confirmed, as a person would.
#include "app/ui/Startup.h"
#include "config/ui/TFConfInicio.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

namespace {

void answerFirstRun()
{
    const QString user = qEnvironmentVariable("QUORVEL_BENCH_USER");
    if (user.isEmpty())
        return;
    auto *timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, user] {
        for (QWidget *w : QApplication::allWidgets()) {
            auto *window = qobject_cast<quorvel::TFConfInicio *>(w);
            if (!window || !window->isVisible())
                continue;
            if (window->cnpjMode())
                window->switchMode();
            window->userField()->setText(user);
            window->confirm();
            timer->stop();
            return;
        }
    });
    timer->start(20);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(answerFirstRun)

int main(int argc, char **argv)
{
    return quorvel::runProgram(argc, argv);
}
