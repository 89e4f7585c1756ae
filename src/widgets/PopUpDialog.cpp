/*
 * Turns a DialogRequest into a QMessageBox and a FileDialogRequest into a standard file chooser,
 * always on the presenter's own thread. A call from any other thread is posted there as a blocking
 * queued call, and its answer is copied back. A message box gets its icon and caption from the
 * kind and its buttons with their result codes, and the default button is marked. A timed request
 * counts down once a second, renaming the buttons and answering Cancel when the time runs out.
 */
#include "widgets/PopUpDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>

namespace quorvel {

WidgetDialogPresenter::WidgetDialogPresenter(QObject *parent) : QObject(parent) {}

int WidgetDialogPresenter::show(const DialogRequest &request)
{
    if (QThread::currentThread() == thread())
        return showHere(request);
    int result = mrCancel;
    // The lambda writes the caller's local by reference; this works because
    // BlockingQueuedConnection makes the caller wait until the lambda has run.
    QMetaObject::invokeMethod(this, [&] { result = showHere(request); }, Qt::BlockingQueuedConnection);
    return result;
}

QString WidgetDialogPresenter::chooseFile(const FileDialogRequest &request)
{
    if (QThread::currentThread() == thread())
        return chooseHere(request);
    QString result;
    QMetaObject::invokeMethod(this, [&] { result = chooseHere(request); }, Qt::BlockingQueuedConnection);
    return result;
}

int WidgetDialogPresenter::showHere(const DialogRequest &request)
{
    QMessageBox box(QApplication::activeWindow());
    switch (request.kind) {
    case mtWarning:
        box.setIcon(QMessageBox::Warning);
        break;
    case mtError:
        box.setIcon(QMessageBox::Critical);
        break;
    case mtInformation:
        box.setIcon(QMessageBox::Information);
        break;
    case mtConfirmation:
        box.setIcon(QMessageBox::Question);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    const QString caption = dialogCaption(request.kind);
    box.setWindowTitle(caption.isEmpty() ? applicationTitle : caption);
    QString text = request.text;
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(text);
    box.setTextFormat(Qt::PlainText);

    const bool timed = request.seconds >= 0;
    int secondsLeft = request.seconds;
    QList<QPair<QPushButton *, DialogButton>> buttons;
    // Only a clicked button with a result code or the end of the countdown changes this; any other
    // way out leaves mrCancel.
    int result = mrCancel;
    for (const DialogButton &b : dialogButtons(request.buttons, timed ? secondsLeft : -1)) {
        auto *button = box.addButton(b.caption, b.result == mrNone ? QMessageBox::HelpRole : QMessageBox::AcceptRole);
        buttons.append({button, b});
        if (b.result == mrNone) {
            // Help keeps the dialog open.
            button->disconnect();
        } else {
            QObject::connect(button, &QPushButton::clicked, &box, [&box, &result, code = b.result] {
                result = code;
                box.done(code);
            });
        }
        if (request.defaultResult != mrNone && b.result == request.defaultResult) {
            box.setDefaultButton(button);
            button->setFocus();
        }
    }
    if (buttons.isEmpty())
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    // The close box answers Cancel.
    box.setEscapeButton(static_cast<QAbstractButton *>(nullptr));

    QTimer timer;
    // Example with seconds 3: the first three ticks leave 2, 1 and 0 and rebuild the captions each
    // time, and the fourth tick goes below zero and closes with Cancel, about four seconds in. A
    // request of zero seconds starts no timer.
    if (timed && secondsLeft > 0) {
        timer.setInterval(1000);
        QObject::connect(&timer, &QTimer::timeout, &box, [&] {
            --secondsLeft;
            if (secondsLeft < 0) {
                result = mrCancel;
                box.done(mrCancel);
                return;
            }
            const QList<DialogButton> captions = dialogButtons(request.buttons, secondsLeft);
            // Captions are matched to buttons by position; the two lists line up because both come
            // from dialogButtons with the same buttons.
            for (int i = 0; i < buttons.size() && i < captions.size(); ++i)
                buttons[i].first->setText(captions[i].caption);
        });
        timer.start();
    }
    box.exec();
    return result;
}

QString WidgetDialogPresenter::chooseHere(const FileDialogRequest &request)
{
    if (request.save)
        return QFileDialog::getSaveFileName(QApplication::activeWindow(), request.title, request.folder, request.filter);
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), request.title, request.folder, request.filter);
}

} // namespace quorvel
