#pragma once

#include "config/IntegrationConfig.h"

#include <QSqlDatabase>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeView;

namespace quorvel {

class WindowHost;

// "Configurações de Integração": the folders, file names, layout,
// instalments and switches of the file integration with the pharmacy's
// system, kept in PARAMETROS. The rules live in config/IntegrationConfig.
class TFConfiguracao : public QWidget
{
    Q_OBJECT

public:
    enum Field {
        DirPedidos,
        DirRetornos,
        DirNotas,
        DirRelatorios,
        NomeArqPed,
        NomeArqRet,
        NomeArqNot,
        NomeArqRel,
        ExtencaoPed,
        ExtencaoRet,
        ExtencaoNot,
        ExtencaoRel,
        Parcelas,
        FieldCount
    };

    explicit TFConfiguracao(QSqlDatabase db, QWidget *parent = nullptr);
    ~TFConfiguracao() override;

    // Opens it in the home window's child area, or brings it forward.
    static TFConfiguracao *open(WindowHost *home);

    // "Retornar": reloads every field from the settings row.
    void Retornar();
    // "Gravar".
    void Gravar();

    config::IntegrationConfig values() const;
    void setValues(const config::IntegrationConfig &values);

    // The largest instalment count (QTDE_PARCELAS); the session's by default.
    std::function<qint64()> maximumInstalments;
    // Ends the program and starts it again (switching the integration on).
    std::function<void()> restartProgram;
    // Names the autostart entry; the application title by default.
    QString applicationTitle;

    QLineEdit *field(Field f) const { return m_fields[f]; }
    QComboBox *layoutBox() const { return m_layout; }
    QComboBox *returnBox() const { return m_return; }
    QCheckBox *integradoBox() const { return m_integrado; }
    QCheckBox *iniciarBox() const { return m_iniciar; }
    QPushButton *gravarButton() const { return m_gravar; }
    QPushButton *retornarButton() const { return m_retornar; }
    QToolButton *closeButton() const { return m_close; }
    QToolButton *folderButton(Field f) const;
    QTreeView *folderTree() const { return m_tree; }
    QLineEdit *folderTreeTarget() const { return m_treeTarget; }

    // The folder tree below `target`; pressing the same button again hides it.
    void toggleFolderTree(QLineEdit *target);
    void hideFolderTree();
    // A double click on a folder of the tree.
    void folderChosen(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The constructor's pieces, in the order it builds the window.
    QWidget *buildHeader();
    void buildFolderRows(QGridLayout *grid);
    void filterTypedNames();
    void buildOptions(QGridLayout *grid);
    QWidget *buildButtons();
    void buildFolderTree();

    void applyLayoutRule();
    void instalmentsLeft();
    void closeWindow();

    QSqlDatabase m_db;
    bool m_loaded = false;
    bool m_checkingInstalments = false;
    QWidget *m_body = nullptr;
    QLineEdit *m_fields[FieldCount] = {};
    QToolButton *m_folderButtons[4] = {};
    QComboBox *m_layout = nullptr;
    QComboBox *m_return = nullptr;
    QCheckBox *m_integrado = nullptr;
    QCheckBox *m_iniciar = nullptr;
    QPushButton *m_gravar = nullptr;
    QPushButton *m_retornar = nullptr;
    QToolButton *m_close = nullptr;
    QTreeView *m_tree = nullptr;
    QFileSystemModel *m_treeModel = nullptr;
    QLineEdit *m_treeTarget = nullptr;
};

} // namespace quorvel
