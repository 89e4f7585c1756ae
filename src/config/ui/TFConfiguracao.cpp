/*
 * Is the integration settings window. It has thirteen line edits indexed by Field, laid out as
 * four rows of folder, file name and extension plus an instalment field, along with two combos,
 * two checkboxes and a folder tree floating over the body. The fields load from the database on
 * first show through Retornar. Gravar hands values() and an environment to config::Gravar, and the
 * outcome decides between a restart and closing the window. The public hooks maximumInstalments,
 * restartProgram and applicationTitle get defaults in the constructor and may be replaced. One
 * event filter on the children moves the focus on Return, hides the tree on body clicks and checks
 * instalments when that field loses focus.
 */
#include "config/ui/TFConfiguracao.h"

#include "base/Colors.h"
#include "base/Dialogs.h"
#include "base/Installation.h"
#include "base/Log.h"
#include "base/ProgramFolder.h"
#include "db/SessionSettings.h"
#include "widgets/WindowHost.h"
#include "db/Connection.h"
#include "platform/Restart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// Used both as the object name and as the key under which the home window shows the child.
const QString kKey = QStringLiteral("TFConfiguracao");

// Column widths of PARAMETROS: a longer text could not be stored.
int maxLengthOf(TFConfiguracao::Field f)
{
    // Depends on the enum order: the Dir fields (0–3) take 200, the NomeArq fields (4–7) take 20,
    // and the Extencao fields and Parcelas (8–12) take 10.
    if (f <= TFConfiguracao::DirRelatorios)
        return 200;
    if (f <= TFConfiguracao::NomeArqRel)
        return 20;
    return 10;
}

void relaunch()
{
    // arguments().mid(1) drops the program path, so the copy starts with the same arguments; quit
    // then ends the event loop.
    platform::startRestartedCopy(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1), QString());
    QCoreApplication::quit();
}

} // namespace

TFConfiguracao::TFConfiguracao(QSqlDatabase db, QWidget *parent) : QWidget(parent), m_db(std::move(db))
{
    setObjectName(kKey);
    setWindowTitle(QStringLiteral("Configurações de Integração"));
    setFixedSize(737, 496);
    // Default hooks; the session's QtdeParcelas value is read on each call, not once.
    maximumInstalments = [] { return SessionSettings::instance().number(setting::QtdeParcelas).toInt64(); };
    restartProgram = relaunch;
    applicationTitle = installation::applicationTitle(installation::readCompanyName());

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    outer->addWidget(buildHeader());

    m_body = new QWidget(this);
    m_body->installEventFilter(this);
    auto *grid = new QGridLayout(m_body);
    // The rows must exist before filterTypedNames, which connects to those edits.
    buildFolderRows(grid);
    filterTypedNames();
    buildOptions(grid);
    outer->addWidget(m_body, 1);

    outer->addWidget(buildButtons());
    buildFolderTree();

    // The connections come last because they need the widgets built above.
    connect(m_layout, &QComboBox::currentIndexChanged, this, [this] { applyLayoutRule(); });
    connect(m_gravar, &QPushButton::clicked, this, &TFConfiguracao::Gravar);
    connect(m_retornar, &QPushButton::clicked, this, &TFConfiguracao::Retornar);
    connect(m_close, &QToolButton::clicked, this, &TFConfiguracao::closeWindow);
}

QWidget *TFConfiguracao::buildHeader()
{
    // Header: caption and the close button, in the standard colour.
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("cabecalho"));
    header->setAutoFillBackground(true);
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::Window, colorFromSetting(SessionSettings::instance().text(setting::CorPadrao)));
    header->setPalette(headerPalette);
    auto *headerLayout = new QHBoxLayout(header);
    auto *caption = new QLabel(QStringLiteral("Configurações de Integração"));
    QFont bold = caption->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    caption->setFont(bold);
    headerLayout->addWidget(caption, 1);
    m_close = new QToolButton;
    m_close->setText(QStringLiteral("X"));
    m_close->setAutoRaise(true);
    headerLayout->addWidget(m_close);
    return header;
}

void TFConfiguracao::buildFolderRows(QGridLayout *grid)
{
    const char *folderLabels[] = {"Diretório Pedidos", "Diretório Retornos", "Diretório Notas", "Diretório Relatórios"};
    // Every field, Parcelas included, gets its length limit and this window's event filter.
    for (int i = 0; i < FieldCount; ++i) {
        m_fields[i] = new QLineEdit;
        m_fields[i]->setMaxLength(maxLengthOf(Field(i)));
        m_fields[i]->installEventFilter(this);
    }
    // Row r uses the enum offsets: row 1 holds DirRetornos (1), NomeArqRet (5) and ExtencaoRet
    // (9), so the three groups must stay consecutive and in the same order.
    for (int row = 0; row < 4; ++row) {
        grid->addWidget(new QLabel(QString::fromUtf8(folderLabels[row])), row, 0);
        grid->addWidget(m_fields[DirPedidos + row], row, 1);
        m_folderButtons[row] = new QToolButton;
        m_folderButtons[row]->setText(QStringLiteral("..."));
        QLineEdit *target = m_fields[DirPedidos + row];
        // Each button captures its own row's folder field as the tree's target.
        connect(m_folderButtons[row], &QToolButton::clicked, this, [this, target] { toggleFolderTree(target); });
        grid->addWidget(m_folderButtons[row], row, 2);
        grid->addWidget(new QLabel(QStringLiteral("Nome do arquivo")), row, 3);
        grid->addWidget(m_fields[NomeArqPed + row], row, 4);
        grid->addWidget(new QLabel(QStringLiteral("Extenção")), row, 5);
        grid->addWidget(m_fields[ExtencaoPed + row], row, 6);
    }
    // Only this field answers a double click, in eventFilter, so only it carries the hint.
    m_fields[DirPedidos]->setToolTip(QStringLiteral("Para selecionar a pasta dê duplo clique"));
}

void TFConfiguracao::filterTypedNames()
{
    for (int f = NomeArqPed; f <= ExtencaoRel; ++f) {
        QLineEdit *edit = m_fields[f];
        // textEdited fires on typing only, not on setText, so rewriting the text here does not
        // re-enter. For "ab/c" with the cursor at 4, clean "abc" drops 1 character and puts the
        // cursor at 3, clamped to the text.
        connect(edit, &QLineEdit::textEdited, this, [edit](const QString &typed) {
            const QString clean = config::fileNameInput(typed);
            if (clean == typed)
                return;
            const int drop = int(typed.size() - clean.size());
            const int cursor = qMax(0, edit->cursorPosition() - drop);
            edit->setText(clean);
            edit->setCursorPosition(qMin(cursor, int(clean.size())));
        });
    }
    QLineEdit *parcelas = m_fields[Parcelas];
    connect(parcelas, &QLineEdit::textEdited, this, [parcelas](const QString &typed) {
        const QString clean = config::instalmentInput(typed);
        // Unlike the name fields, setText here leaves the cursor at the end.
        if (clean != typed)
            parcelas->setText(clean);
    });
}

void TFConfiguracao::buildOptions(QGridLayout *grid)
{
    grid->addWidget(new QLabel(QStringLiteral("Qtd. Parcelas")), 4, 0);
    grid->addWidget(m_fields[Parcelas], 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("Layout Integração")), 5, 0);
    m_layout = new QComboBox;
    m_layout->addItems(config::kLayoutChoices);
    m_layout->installEventFilter(this);
    grid->addWidget(m_layout, 5, 1);
    grid->addWidget(new QLabel(QStringLiteral("Tipo de Retorno")), 6, 0);
    m_return = new QComboBox;
    m_return->addItems(config::kReturnChoices);
    m_return->installEventFilter(this);
    grid->addWidget(m_return, 6, 1);
    m_integrado = new QCheckBox(QStringLiteral("Sistema integrado"));
    m_integrado->installEventFilter(this);
    grid->addWidget(m_integrado, 7, 1);
    m_iniciar = new QCheckBox(QStringLiteral("Iniciar com Windows"));
    m_iniciar->installEventFilter(this);
    grid->addWidget(m_iniciar, 8, 1);
    grid->setRowStretch(9, 1);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(4, 1);
}

QWidget *TFConfiguracao::buildButtons()
{
    auto *bottom = new QWidget(this);
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->addStretch(1);
    m_gravar = new QPushButton(QStringLiteral("Gravar"));
    m_retornar = new QPushButton(QStringLiteral("Retornar"));
    bottomLayout->addWidget(m_gravar);
    bottomLayout->addWidget(m_retornar);
    return bottom;
}

void TFConfiguracao::buildFolderTree()
{
    // The folder tree floats over the body, below the field it serves.
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("arvorePastas"));
    m_tree->setToolTip(QStringLiteral("Para selecionar a pasta dê duplo clique"));
    m_treeModel = new QFileSystemModel(m_tree);
    // Only folders and drives are listed, from the file system root.
    m_treeModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_treeModel->setRootPath(QDir::rootPath());
    m_tree->setModel(m_treeModel);
    // Only the name column stays.
    for (int c = 1; c < m_treeModel->columnCount(); ++c)
        m_tree->hideColumn(c);
    m_tree->header()->hide();
    m_tree->hide();
    connect(m_tree, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) { folderChosen(m_treeModel->filePath(index)); });
}

TFConfiguracao::~TFConfiguracao() = default;

TFConfiguracao *TFConfiguracao::open(WindowHost *home)
{
    if (TFConfiguracao *existing = home->windows().find<TFConfiguracao>()) {
        home->showChild(kKey, existing);
        // showNormal restores a frame that was minimised or maximised.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(existing->parentWidget()))
            sub->showNormal();
        return existing;
    }
    auto *window = new TFConfiguracao(db::connection());
    QMdiSubWindow *sub = home->showChild(kKey, window);
    // The frame has no title bar; the header's own button closes it.
    sub->setWindowFlags(Qt::FramelessWindowHint);
    sub->showNormal();
    sub->adjustSize();
    sub->show();
    // Placed once the home window has laid the child area out.
    QPointer<QMdiSubWindow> guard(sub);
    // The QPointer skips the move if the frame was destroyed or left the area within the delay.
    // With a 1000-pixel viewport and a 737-pixel frame, x is 131; a narrower viewport puts it at
    // 0.
    QTimer::singleShot(100, sub, [guard] {
        if (!guard || !guard->mdiArea())
            return;
        const int width = guard->mdiArea()->viewport()->width();
        guard->move(qMax(0, (width - guard->width()) / 2), 6);
    });
    return window;
}

QToolButton *TFConfiguracao::folderButton(Field f) const
{
    // Only the four folder fields have buttons; any other field gives nullptr.
    return f <= DirRelatorios ? m_folderButtons[f] : nullptr;
}

void TFConfiguracao::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loads only on the first show, so hiding and showing again keeps unsaved edits.
    if (!m_loaded) {
        m_loaded = true;
        Retornar();
    }
}

config::IntegrationConfig TFConfiguracao::values() const
{
    config::IntegrationConfig c;
    c.dirPedidos = m_fields[DirPedidos]->text();
    c.dirRetornos = m_fields[DirRetornos]->text();
    c.dirNotas = m_fields[DirNotas]->text();
    c.dirRelatorios = m_fields[DirRelatorios]->text();
    c.nomeArqPed = m_fields[NomeArqPed]->text();
    c.nomeArqRet = m_fields[NomeArqRet]->text();
    c.nomeArqNot = m_fields[NomeArqNot]->text();
    c.nomeArqRel = m_fields[NomeArqRel]->text();
    c.extencaoPed = m_fields[ExtencaoPed]->text();
    c.extencaoRet = m_fields[ExtencaoRet]->text();
    c.extencaoNot = m_fields[ExtencaoNot]->text();
    c.extencaoRel = m_fields[ExtencaoRel]->text();
    c.parcelasLayout = m_fields[Parcelas]->text();
    // The combos are stored by index, not by text.
    c.layout = m_layout->currentIndex();
    c.returnType = m_return->currentIndex();
    c.integrado = m_integrado->isChecked();
    c.iniciarComWindows = m_iniciar->isChecked();
    return c;
}

void TFConfiguracao::setValues(const config::IntegrationConfig &c)
{
    m_fields[DirPedidos]->setText(c.dirPedidos);
    m_fields[DirRetornos]->setText(c.dirRetornos);
    m_fields[DirNotas]->setText(c.dirNotas);
    m_fields[DirRelatorios]->setText(c.dirRelatorios);
    m_fields[NomeArqPed]->setText(c.nomeArqPed);
    m_fields[NomeArqRet]->setText(c.nomeArqRet);
    m_fields[NomeArqNot]->setText(c.nomeArqNot);
    m_fields[NomeArqRel]->setText(c.nomeArqRel);
    m_fields[ExtencaoPed]->setText(c.extencaoPed);
    m_fields[ExtencaoRet]->setText(c.extencaoRet);
    m_fields[ExtencaoNot]->setText(c.extencaoNot);
    m_fields[ExtencaoRel]->setText(c.extencaoRel);
    m_fields[Parcelas]->setText(c.parcelasLayout);
    m_return->setCurrentIndex(c.returnType);
    m_integrado->setChecked(c.integrado);
    m_iniciar->setChecked(c.iniciarComWindows);
    // The layout is set after the file names so the rule can clear them; applyLayoutRule is called
    // explicitly because setCurrentIndex emits no change when the index is already the same.
    m_layout->setCurrentIndex(c.layout);
    applyLayoutRule();
}

void TFConfiguracao::Retornar()
{
    try {
        // The return combo's current index is passed to the loader, before setValues replaces it.
        setValues(config::loadIntegrationConfig(m_db, m_return->currentIndex()));
    } catch (const db::DbError &e) {
        qCWarning(lcConfig).noquote() << "Integration settings could not be read:" << e.message();
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
    }
}

void TFConfiguracao::applyLayoutRule()
{
    // Only the four file name fields follow the rule; the extensions stay editable.
    const bool editable = config::fileNamesEditable(m_layout->currentIndex());
    for (int f = NomeArqPed; f <= NomeArqRel; ++f) {
        if (!editable)
            m_fields[f]->clear();
        m_fields[f]->setEnabled(editable);
    }
}

void TFConfiguracao::instalmentsLeft()
{
    // Guards against re-entry, such as a second FocusOut on Parcelas while the notice pop-up is
    // shown.
    if (m_checkingInstalments)
        return;
    m_checkingInstalments = true;
    // Without a hook the maximum is 0.
    const qint64 maximum = maximumInstalments ? maximumInstalments() : 0;
    const config::InstalmentCheck check = config::checkInstalments(m_fields[Parcelas]->text(), maximum);
    m_fields[Parcelas]->setText(check.text);
    if (!check.notice.isEmpty())
        PopUpMessage(check.notice, mtInformation, mbClose, mrClose);
    m_checkingInstalments = false;
}

void TFConfiguracao::Gravar()
{
    hideFolderTree();
    config::SaveEnvironment env;
    env.applicationTitle = applicationTitle;
    env.executable = QCoreApplication::applicationFilePath();
    env.programFolder = programFolder();
    const config::SaveOutcome outcome = config::Gravar(m_db, values(), env);
    // A restart takes precedence over closing the window.
    if (outcome.restart) {
        if (restartProgram)
            restartProgram();
    } else if (outcome.closeWindow) {
        closeWindow();
    }
}

void TFConfiguracao::closeWindow()
{
    // When hosted, it closes the MDI frame rather than only this widget.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void TFConfiguracao::toggleFolderTree(QLineEdit *target)
{
    // A second press for the same field hides the tree; a press for another field moves it there.
    if (m_tree->isVisible() && m_treeTarget == target) {
        hideFolderTree();
        return;
    }
    m_treeTarget = target;
    const QPoint below = target->mapTo(this, QPoint(0, target->height()));
    // The tree is at least 300 pixels wide and 220 high: under a 180-pixel field it is 300 wide.
    m_tree->setGeometry(below.x(), below.y(), qMax(target->width(), 300), 220);
    const QString current = target->text();
    // An existing folder is preselected and scrolled into view.
    if (!current.isEmpty() && QDir(current).exists()) {
        const QModelIndex index = m_treeModel->index(current);
        m_tree->setCurrentIndex(index);
        m_tree->scrollTo(index);
    }
    m_tree->show();
    m_tree->raise();
}

void TFConfiguracao::hideFolderTree()
{
    m_tree->hide();
}

void TFConfiguracao::folderChosen(const QString &path)
{
    // The target is null until the tree has been shown once; the path takes the platform's native
    // separators.
    if (m_treeTarget)
        m_treeTarget->setText(QDir::toNativeSeparators(path));
    hideFolderTree();
}

bool TFConfiguracao::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_body && event->type() == QEvent::MouseButtonPress) {
        hideFolderTree();
        // The click is not consumed, so the body still receives it.
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Return or Enter in any filtered child moves the focus on and is consumed, so the combos
        // and checkboxes do not act on it.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    // Not consumed, so the field still loses focus normally.
    if (watched == m_fields[Parcelas] && event->type() == QEvent::FocusOut)
        instalmentsLeft();
    if (watched == m_fields[DirPedidos] && event->type() == QEvent::MouseButtonDblClick)
        toggleFolderTree(m_fields[DirPedidos]);
    return QWidget::eventFilter(watched, event);
}

} // namespace quorvel
