/*
 * Installs Brazilian Portuguese for Qt's built-in texts in two layers: Qt's own translation files
 * where they load, and above them a translator that answers from a fixed table of standard-control
 * texts and from the grid's texts. The table is searched by exact context and source strings, so a
 * text whose context or wording differs even slightly falls through to Qt's files or stays in
 * English. installTranslations must run on the application object before widgets are created for
 * the texts to apply.
 */
#include "app/ui/Translations.h"

#include "widgets/GridTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace quorvel {

namespace {

// One translation: the Qt class context and source text must both match exactly, including the
// ampersand that marks the shortcut letter.
struct Row
{
    const char *context;
    const char *source;
    const char *translation;
};

// Texts of the standard controls, with the program's wording. Qt's own
// translation files cover the rest.
const Row kRows[] = {
    {"QLineEdit", "&Undo", "&Desfazer"},
    {"QLineEdit", "&Redo", "&Refazer"},
    {"QLineEdit", "Cu&t", "Recor&tar"},
    {"QLineEdit", "&Copy", "&Copiar"},
    {"QLineEdit", "&Paste", "Co&lar"},
    {"QLineEdit", "Delete", "Excluir"},
    {"QLineEdit", "Select All", "Selecionar Tudo"},
    {"QWidgetTextControl", "&Undo", "&Desfazer"},
    {"QWidgetTextControl", "&Redo", "&Refazer"},
    {"QWidgetTextControl", "Cu&t", "Recor&tar"},
    {"QWidgetTextControl", "&Copy", "&Copiar"},
    {"QWidgetTextControl", "&Paste", "Co&lar"},
    {"QWidgetTextControl", "Delete", "Excluir"},
    {"QWidgetTextControl", "Select All", "Selecionar Tudo"},
    {"QWidgetTextControl", "Copy &Link Location", "Copiar &Endereço do Link"},
    {"QPlatformTheme", "OK", "OK"},
    {"QPlatformTheme", "Cancel", "Cancelar"},
    {"QPlatformTheme", "Yes", "Sim"},
    {"QPlatformTheme", "No", "Não"},
    {"QPlatformTheme", "Close", "Fechar"},
    {"QPlatformTheme", "Abort", "Abortar"},
    {"QPlatformTheme", "Retry", "Repetir"},
    {"QPlatformTheme", "Ignore", "Ignorar"},
    {"QPlatformTheme", "Save", "Salvar"},
    {"QPlatformTheme", "Open", "Abrir"},
    {"QPlatformTheme", "Apply", "Aplicar"},
    {"QPlatformTheme", "Help", "Ajuda"},
    {"QPlatformTheme", "Yes to &All", "Sim para &Todos"},
    {"QPlatformTheme", "N&o to All", "Nã&o para Todos"},
    {"QPlatformTheme", "Discard", "Descartar"},
    {"QPlatformTheme", "Reset", "Restaurar"},
    {"QPlatformTheme", "Restore Defaults", "Restaurar Padrões"},
    {"QFileDialog", "Look in:", "Examinar:"},
    {"QFileDialog", "File &name:", "&Nome do arquivo:"},
    {"QFileDialog", "Files of type:", "Arquivos do tipo:"},
    {"QFileDialog", "&Open", "&Abrir"},
    {"QFileDialog", "&Save", "&Salvar"},
    {"QFileDialog", "Cancel", "Cancelar"},
    {"QFileDialog", "All Files (*)", "Todos os Arquivos (*)"},
    {"QFileDialog", "Back", "Voltar"},
    {"QFileDialog", "Forward", "Avançar"},
    {"QFileDialog", "Parent Directory", "Pasta Acima"},
    {"QFileDialog", "Create New Folder", "Criar Nova Pasta"},
    {"QFileDialog", "List View", "Lista"},
    {"QFileDialog", "Detail View", "Detalhes"},
    {"QFileSystemModel", "Name", "Nome"},
    {"QFileSystemModel", "Size", "Tamanho"},
    {"QFileSystemModel", "Date Modified", "Data de Modificação"},
    {"QFileSystemModel", "Type", "Tipo"},
    {"QPrintPreviewDialog", "Page Setup", "Configurar Página"},
    {"QPrintPreviewDialog", "Print Preview", "Visualizar Impressão"},
    {"QPrintPreviewDialog", "Next page", "Próxima página"},
    {"QPrintPreviewDialog", "Previous page", "Página anterior"},
    {"QPrintPreviewDialog", "First page", "Primeira página"},
    {"QPrintPreviewDialog", "Last page", "Última página"},
    {"QPrintPreviewDialog", "Fit width", "Ajustar à largura"},
    {"QPrintPreviewDialog", "Fit page", "Ajustar à página"},
    {"QPrintPreviewDialog", "Zoom in", "Aumentar zoom"},
    {"QPrintPreviewDialog", "Zoom out", "Diminuir zoom"},
    {"QPrintPreviewDialog", "Portrait", "Retrato"},
    {"QPrintPreviewDialog", "Landscape", "Paisagem"},
    {"QPrintPreviewDialog", "Show single page", "Mostrar uma página"},
    {"QPrintPreviewDialog", "Show facing pages", "Mostrar páginas lado a lado"},
    {"QPrintPreviewDialog", "Show overview of all pages", "Mostrar todas as páginas"},
    {"QPrintPreviewDialog", "Print", "Imprimir"},
    {"QPrintPreviewDialog", "Export to PDF", "Exportar para PDF"},
    {"QPrintPreviewDialog", "Close", "Fechar"},
    {"QAbstractSpinBox", "&Select All", "&Selecionar Tudo"},
    {"QAbstractSpinBox", "&Step up", "&Aumentar"},
    {"QAbstractSpinBox", "Step &down", "&Diminuir"},
    {"QMdiSubWindow", "&Restore", "&Restaurar"},
    {"QMdiSubWindow", "&Move", "&Mover"},
    {"QMdiSubWindow", "&Size", "&Tamanho"},
    {"QMdiSubWindow", "Mi&nimize", "Mi&nimizar"},
    {"QMdiSubWindow", "Ma&ximize", "Ma&ximizar"},
    {"QMdiSubWindow", "&Close", "&Fechar"},
    {"QMdiSubWindow", "Stay on &Top", "Sempre &Visível"},
    {"QDialogButtonBox", "OK", "OK"},
    {"QMessageBox", "Show Details...", "Mostrar Detalhes..."},
    {"QMessageBox", "Hide Details...", "Ocultar Detalhes..."},
    {"QShortcut", "Ctrl", "Ctrl"},
    {"QTableView", "<Sem Dados>", "<Sem Dados>"},
};

// Translator with no file behind it; every lookup goes to ownTranslation.
class ProgramTranslator : public QTranslator
{
public:
    // An empty QString means "no translation here", so Qt asks the next installed translator; the
    // disambiguation and plural arguments are ignored, so every variant of a text gets the same
    // translation.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        const char *t = ownTranslation(context, sourceText);
        return t ? QString::fromUtf8(t) : QString();
    }
    // Reports itself as holding texts even though it loads no file.
    bool isEmpty() const override { return false; }
};

} // namespace

// Returns a pointer into static text (the table or the grid's), never an allocated copy; null
// context or source gives null.
const char *ownTranslation(const char *context, const char *source)
{
    if (!context || !source)
        return nullptr;
    // The grid context is answered only by the grid's table; kRows is not searched for it, even
    // when the grid has no translation.
    if (std::strcmp(context, "QuorvelGrid") == 0)
        return grid::translation(source);
    // Linear scan in table order; with duplicate rows the first one wins.
    for (const Row &row : kRows)
        if (std::strcmp(row.context, context) == 0 && std::strcmp(row.source, source) == 0)
            return row.translation;
    return nullptr;
}

void installTranslations(QCoreApplication &app)
{
    // Makes number and date formatting Brazilian for every QLocale built afterwards without an
    // explicit locale.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    const QString path = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Each file that is missing or fails to load is deleted and skipped, so start-up goes on with
    // whatever loaded, even none.
    for (const char *name : {"qtbase_pt_BR", "qt_pt_BR", "qtwebengine_pt_BR"}) {
        // Parented to the application so it lives as long as the translations are in use.
        auto *translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(name), path))
            app.installTranslator(translator);
        else
            delete translator;
    }
    // Installed last, so it is asked first.
    auto *own = new ProgramTranslator;
    // Parented to the application like the file translators, which deletes it at shutdown.
    own->setParent(&app);
    app.installTranslator(own);
}

} // namespace quorvel
