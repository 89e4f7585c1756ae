/*
 * Builds a frameless modal customer picker and the "Utilitários" panel that imports customer codes
 * and exports the product dictionary. The picker lists customers as CNPJ and name, keeps each
 * customer's id with the row, and hands back the id chosen by double click or Enter. The panel
 * reaches the picker only through its pickCustomer function and the file browser only through
 * openFolder, both set in the constructor, and passes them to the import and export actions. Both
 * actions report through setProgress, which repaints the bar while they run, and the bar goes back
 * to zero once each action returns.
 */
#include "integration/ui/TFUtilitarios.h"

#include "base/Colors.h"
#include "base/Dialogs.h"
#include "db/SessionSettings.h"
#include "widgets/WindowHost.h"
#include "db/Connection.h"
#include "integration/CustomerList.h"
#include "integration/ItemImportActions.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace quorvel::integration {

// ------------------------------------------------------------ TFPesquisa

TFPesquisa::TFPesquisa(QSqlDatabase db, QWidget *parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("FPesquisa"));
    setModal(true);
    setFixedSize(576, 465);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *strip = new QWidget(this);
    strip->setAutoFillBackground(true);
    QPalette pal = strip->palette();
    pal.setColor(QPalette::Window, QColor(0x69, 0x69, 0x69));
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::ButtonText, Qt::white);
    strip->setPalette(pal);
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(8, 2, 2, 2);
    auto *title = new QLabel(QStringLiteral("Pesquisa"));
    QFont font(QStringLiteral("Verdana"));
    font.setBold(true);
    title->setFont(font);
    stripLayout->addWidget(title, 1);
    m_close = new QToolButton;
    m_close->setText(QStringLiteral("X"));
    m_close->setAutoRaise(true);
    stripLayout->addWidget(m_close);
    layout->addWidget(strip);

    // The customer id rides in the CNPJ item under Qt::UserRole, so choose reads it from column 0
    // whatever text the columns show.
    m_model = new QStandardItemModel(0, 2, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("CNPJ"), QStringLiteral("Razão Social")});
    try {
        for (const CustomerEntry &customer : customersByName(db)) {
            auto *cnpj = new QStandardItem(customer.cnpj);
            cnpj->setData(customer.id, Qt::UserRole);
            m_model->appendRow({cnpj, new QStandardItem(customer.name)});
        }
    } catch (const db::DbError &e) {
        // A failing query shows its message and leaves only the rows appended before the error,
        // possibly none, in the list.
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
    }
    m_grid = new QTableView;
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(0, 150);
    // The filter takes Return and Enter on the grid and stops them there, so they choose the
    // current row instead of reaching the view.
    m_grid->installEventFilter(this);
    // Selecting the first row gives Enter a current row at once; on an empty list the index stays
    // invalid and choose ignores its row of -1.
    if (m_model->rowCount() > 0)
        m_grid->selectRow(0);
    layout->addWidget(m_grid, 1);

    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex &index) { choose(index.row()); });
}

void TFPesquisa::choose(int row)
{
    // An out-of-range row, such as -1 from an invalid index, chooses nothing and leaves the dialog
    // open.
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_chosen = m_model->item(row, 0)->data(Qt::UserRole).toString();
    accept();
}

bool TFPesquisa::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            choose(m_grid->currentIndex().row());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Centres the picker on the primary screen's free area and blocks until it closes; "X" rejects
// without setting m_chosen, so the result is nullopt.
std::optional<QString> TFPesquisa::pick(QSqlDatabase db, QWidget *parent)
{
    TFPesquisa picker(std::move(db), parent);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        picker.move(screen->availableGeometry().center() - picker.rect().center());
    picker.exec();
    return picker.chosen();
}

// ------------------------------------------------------------ TFUtilitarios

namespace {
// The same text serves as the panel's object name and as the key given to showChild.
const QString kKey = QStringLiteral("TFUtilitarios");
} // namespace

TFUtilitarios::TFUtilitarios(QSqlDatabase db, QWidget *parent) : QWidget(parent), m_db(std::move(db))
{
    setObjectName(kKey);
    setWindowTitle(QStringLiteral("Utilitários"));
    setFixedSize(473, 106);
    // Both functions may be replaced after construction; the defaults capture this, so they are
    // valid only while the panel exists.
    pickCustomer = [this] { return TFPesquisa::pick(m_db, this); };
    openFolder = [](const QString &folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };

    // The panel takes the standard colour when one is set, else light grey.
    setAutoFillBackground(true);
    const QString colour = SessionSettings::instance().text(setting::CorPadrao);
    QPalette pal = palette();
    // The colour setting is read once, at construction; a later change shows only in a new panel.
    pal.setColor(QPalette::Window, colour.isEmpty() ? QColor(0xE8, 0xE8, 0xE8) : colorFromSetting(colour));
    setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 2);
    auto *buttons = new QVBoxLayout;
    m_import = new QPushButton(QStringLiteral("Importar códigos de cliente"));
    m_export = new QPushButton(QStringLiteral("Exportar dicionários"));
    m_import->setFixedWidth(150);
    m_export->setFixedWidth(150);
    buttons->addWidget(m_import);
    buttons->addWidget(m_export);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addLayout(buttons);
    layout->addLayout(row, 1);
    m_progress = new QProgressBar;
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(12);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    layout->addWidget(m_progress);

    connect(m_import, &QPushButton::clicked, this, &TFUtilitarios::cxButton1Click);
    connect(m_export, &QPushButton::clicked, this, &TFUtilitarios::cxButton2Click);
}

TFUtilitarios::~TFUtilitarios() = default;

TFUtilitarios *TFUtilitarios::open(WindowHost *home)
{
    // An existing panel is shown again and its subwindow restored from a minimised or maximised
    // state, so the host never holds two.
    if (TFUtilitarios *existing = home->windows().find<TFUtilitarios>()) {
        home->showChild(kKey, existing);
        if (auto *sub = qobject_cast<QMdiSubWindow *>(existing->parentWidget()))
            sub->showNormal();
        return existing;
    }
    auto *window = new TFUtilitarios(db::connection());
    QMdiSubWindow *sub = home->showChild(kKey, window);
    // No minimise or maximise flag is set, so the subwindow offers only close, matching the
    // panel's fixed size.
    sub->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                        | Qt::MSWindowsFixedSizeDialogHint);
    sub->showNormal();
    sub->adjustSize();
    sub->show();
    if (QMdiArea *area = sub->mdiArea())
        sub->move(qMax(0, area->viewport()->width() / 2 - sub->width() / 2), 6);
    return window;
}

void TFUtilitarios::setProgress(int position, int maximum)
{
    // A maximum of 0 or less keeps the previous one, so a caller may send a position alone.
    if (maximum > 0)
        m_progress->setMaximum(maximum);
    m_progress->setValue(position);
    // The bar repaints between entries.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFUtilitarios::cxButton1Click()
{
    importCustomerCodes(m_db, pickCustomer, [this](int position, int maximum) { setProgress(position, maximum); });
    // Resets the bar whatever the import did, including when it stopped early.
    m_progress->setValue(0);
}

void TFUtilitarios::cxButton2Click()
{
    exportDictionary(
        m_db, [this](int position, int maximum) { setProgress(position, maximum); }, openFolder);
    m_progress->setValue(0);
}

} // namespace quorvel::integration
