#pragma once

#include <QDialog>
#include <QSqlDatabase>
#include <QWidget>

#include <functional>
#include <optional>

class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QToolButton;

namespace quorvel {
class WindowHost;
}

namespace quorvel::integration {

// "Pesquisa": the customer picker of the customer-code import. A double
// click or Enter on a row chooses that customer; "X" closes without one.
class TFPesquisa : public QDialog
{
    Q_OBJECT

public:
    explicit TFPesquisa(QSqlDatabase db, QWidget *parent = nullptr);

    // Shows the picker modally; the chosen CLIENTE_ID, or nothing.
    static std::optional<QString> pick(QSqlDatabase db, QWidget *parent = nullptr);

    QTableView *grid() const { return m_grid; }
    QToolButton *closeButton() const { return m_close; }
    std::optional<QString> chosen() const { return m_chosen; }
    void choose(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTableView *m_grid = nullptr;
    QStandardItemModel *m_model = nullptr;
    QToolButton *m_close = nullptr;
    std::optional<QString> m_chosen;
};

// "Utilitários": imports the customer's own product codes and exports the
// product dictionary for the customer's system.
class TFUtilitarios : public QWidget
{
    Q_OBJECT

public:
    explicit TFUtilitarios(QSqlDatabase db, QWidget *parent = nullptr);
    ~TFUtilitarios() override;

    static TFUtilitarios *open(WindowHost *home);

    // "Importar códigos de cliente" and "Exportar dicionários".
    void cxButton1Click();
    void cxButton2Click();

    // The customer picker; TFPesquisa by default.
    std::function<std::optional<QString>()> pickCustomer;
    // Opens a folder in the file browser.
    std::function<void(const QString &)> openFolder;

    QPushButton *importButton() const { return m_import; }
    QPushButton *exportButton() const { return m_export; }
    QProgressBar *progressBar() const { return m_progress; }

private:
    void setProgress(int position, int maximum);

    QSqlDatabase m_db;
    QPushButton *m_import = nullptr;
    QPushButton *m_export = nullptr;
    QProgressBar *m_progress = nullptr;
};

} // namespace quorvel::integration
