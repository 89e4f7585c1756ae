// quorvel-devserver: the reference distributor server and address
// directory on a loopback port, answering from a generated demo data set.
#include "DevServer.h"

#include <QGuiApplication>
#include <QDateTime>

#include <csignal>
#include <cstdio>
#include <thread>

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int)
{
    stopRequested = 1;
}
} // namespace

int main(int argc, char **argv)
{
    // The product pictures carry text, which needs a GUI application; the
    // server draws off screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    using namespace quorvel::devserver;
    DevServerOptions options;
    // A demo installation shows the distributor's logo: the server sends it
    // (and the icon) unless told not to.
    options.updates.sendLogo = true;
    QString error;
    QStringList arguments = app.arguments().mid(1);
    if (arguments.contains(QStringLiteral("--help"))) {
        std::fputs(qPrintable(usageText()), stdout);
        return 0;
    }
    // Prints the public key of the kept update signing key and ends, so that
    // an installation can be set up to trust the server before it starts.
    const bool printKey = arguments.removeAll(QStringLiteral("--print-update-key")) > 0;
    if (!parseArguments(arguments, &options, &error)) {
        std::fprintf(stderr, "%s\n%s", qPrintable(error), qPrintable(usageText()));
        return 2;
    }
    if (printKey) {
        QByteArray publicKey, secretKey;
        if (!UpdatesService::loadOrCreateKeys(options.updates.keyFile, &publicKey, &secretKey, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("%s\n", publicKey.toBase64().constData());
        return 0;
    }
    DevServer server(options);
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("listening %s\n", qPrintable(server.baseUrl()));
    std::fflush(stdout);
    for (const QByteArray &line : server.core().demoLoginLines())
        std::printf("%s\n", line.constData());
    std::fflush(stdout);
    // On the error channel: the standard output holds only the lines above.
    std::fprintf(stderr, "update public key %s\n", qPrintable(server.core().updates().publicKeyBase64()));

    const QDateTime started = QDateTime::currentDateTime();
    while (!stopRequested && server.isRunning()) {
        if (options.exitAfterSeconds > 0 && started.secsTo(QDateTime::currentDateTime()) >= options.exitAfterSeconds)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    server.stop();
    return 0;
}
