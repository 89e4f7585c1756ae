// The program as its executable runs it, with one addition for the
// first-start benchmark: when the first-run window opens, the user number in
// QUORVEL_BENCH_USER is typed into it and confirmed, as a person would, and
// the program ends once the full synchronisation that follows has finished.
#include "app/ui/Startup.h"
#include "config/ui/TFConfInicio.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <memory>

namespace {

template<typename Window>
Window *shown()
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *window = qobject_cast<Window *>(w); window && window->isVisible())
            return window;
    return nullptr;
}

// Types the user into the first-run window once it shows, and ends the
// program once the progress window it leads to has come and gone (the full
// synchronisation finished, the home window usable).
void answerFirstRun()
{
    const QString user = qEnvironmentVariable("QUORVEL_BENCH_USER");
    if (user.isEmpty())
        return;
    auto *timer = new QTimer(QCoreApplication::instance());
    auto answered = std::make_shared<bool>(false);
    auto progressSeen = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, user, answered, progressSeen] {
        auto *firstRun = shown<quorvel::TFConfInicio>();
        if (firstRun && !*answered) {
            if (firstRun->cnpjMode())
                firstRun->switchMode();
            firstRun->userField()->setText(user);
            firstRun->confirm();
            *answered = true;
            return;
        }
        if (shown<quorvel::TFAtualizacao>()) {
            *progressSeen = true;
        } else if (*progressSeen && !firstRun) {
            timer->stop();
            QCoreApplication::quit();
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
