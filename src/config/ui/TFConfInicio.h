#pragma once

#include "widgets/BlockingWindow.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QWidget;

namespace quorvel {

namespace sync {
struct TableSyncProgress;
}

// First-run window: the connection kind and the customer's CNPJ or the
// user's number, handed to the worker, which logs in and closes it.
class TFConfInicio : public BlockingWindow
{
    Q_OBJECT
public:
    explicit TFConfInicio(WindowHost *home);
    static TFConfInicio *open(WindowHost *home);

    void setStatus(const QString &text);
    void switchMode();
    bool cnpjMode() const;
    void confirm();

    QComboBox *connectionKind() const { return m_kind; }
    QLineEdit *cnpjField() const { return m_cnpj; }
    QLineEdit *userField() const { return m_user; }
    QLabel *prompt() const { return m_prompt; }
    QLabel *status() const { return m_status; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_prompt;
    QComboBox *m_kind;
    QWidget *m_cnpjGroup;
    QWidget *m_userGroup;
    QLineEdit *m_cnpj;
    QLineEdit *m_user;
    QLabel *m_status;
};

// Update progress window: holds the user while a full synchronisation runs.
class TFAtualizacao : public BlockingWindow
{
    Q_OBJECT
public:
    explicit TFAtualizacao(WindowHost *home);
    // Brings it forward, or creates it and queues "AtualizaGeral".
    static TFAtualizacao *open(WindowHost *home, bool queueUpdate = true);
    // A step's message. Any step but the tables' ("Processando ...") has no
    // rows to count: the bar goes back to its animation.
    void setMessage(const QString &text);
    QString message() const;
    // The table synchronisation's rows: the bar takes the whole answer's
    // share and the line under the message the table's and the total rows.
    void setTableProgress(const sync::TableSyncProgress &progress);
    QString detail() const;
    QProgressBar *bar() const { return m_bar; }

private:
    QLabel *m_message;
    QLabel *m_detail;
    QProgressBar *m_bar;
    QTimer *m_release;
};

} // namespace quorvel
