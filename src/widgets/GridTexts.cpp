/*
 * Supplies the Portuguese wording of the grid texts from a fixed table, falling back to the source
 * text. It also lays a label over an item view's viewport that shows only while the view's model
 * has no rows. The label follows the model through its row and reset signals and the viewport
 * through a resize filter.
 */
#include "widgets/GridTexts.h"


#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QEvent>
#include <QLabel>

#include <cstring>

namespace quorvel::grid {

namespace {

// Keeps the mark over the middle of the viewport, shown only while the
// model is empty.
class EmptyMark : public QLabel
{
public:
    // The label is a child of the viewport, so it goes with the view, and it ignores the mouse so
    // clicks still reach the grid. Signals are joined to the model present now, so a model set
    // later is not watched.
    explicit EmptyMark(QAbstractItemView *view) : QLabel(emptyMark(), view->viewport()), m_view(view)
    {
        setObjectName(QStringLiteral("semDados"));
        setAlignment(Qt::AlignCenter);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
        setPalette(pal);
        view->viewport()->installEventFilter(this);
        if (QAbstractItemModel *model = view->model()) {
            // rowsInserted and rowsRemoved share one signature, so one loop joins both; update
            // ignores their arguments and reads the row count again.
            for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
                connect(model, signal, this, &EmptyMark::update);
            connect(model, &QAbstractItemModel::modelReset, this, &EmptyMark::update);
            connect(model, &QAbstractItemModel::layoutChanged, this, &EmptyMark::update);
        }
        update();
    }

    void update()
    {
        const QAbstractItemModel *model = m_view->model();
        // No model counts as empty. The geometry is reset on each call so the centred text stays
        // in the middle.
        setVisible(!model || model->rowCount() == 0);
        setGeometry(m_view->viewport()->rect());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Without this, a resized viewport would leave the label at its old size and off centre.
        if (event->type() == QEvent::Resize)
            update();
        return QLabel::eventFilter(watched, event);
    }

private:
    QAbstractItemView *m_view;
};

} // namespace

// An exact, case-sensitive lookup by linear scan: "Find" gives "Procurar", while "find" gives
// nullptr.
const char *translation(const char *source)
{
    struct Row
    {
        const char *source;
        const char *translation;
    };
    static const Row rows[] = {
        {"Type text to search...", "Digite o texto para pesquisar..."},
        {"Find", "Procurar"},
        {"Clear", "Limpar"},
        {"<No data to display>", "<Sem Dados>"},
        {"Delete record?", "Excluir registro?"},
        {"Drag a column header here to group by that column",
         "Arraste um cabeçalho de coluna aqui para agrupar por essa coluna"},
        {"Click here to define a filter", "Clique aqui para definir um filtro"},
        {"Apply Filter", "Aplicar Filtro"},
        {"Custom...", "Customizar..."},
        {"<Filter is Empty>", "<O filtro está vazio>"},
        {"(Select All)", "Selecionar todos"},
        {"Contains", "Contém"},
        {"Does not contain", "Não Contém"},
        {"Begins with", "Começa com"},
        {"Between", "Entre"},
        {"Custom Filter", "Filtro Customizado"},
        {"Sort Ascending", "Ascendente"},
        {"Sort Descending", "Classificação Decrescente"},
        {"Clear Sorting", "Limpar Seleção"},
        {"Best Fit", "Melhor ajuste"},
        {"Best Fit (all columns)", "Melhor Ajuste (todas as colunas)"},
    };
    if (!source)
        return nullptr;
    for (const Row &row : rows)
        if (std::strcmp(row.source, source) == 0)
            return row.translation;
    return nullptr;
}

QString text(const char *source)
{
    const char *translated = translation(source);
    // The table holds UTF-8 text with accents, hence fromUtf8; an unknown source such as "Abc"
    // comes back unchanged.
    return QString::fromUtf8(translated ? translated : source);
}

void showEmptyMark(QAbstractItemView *view)
{
    new EmptyMark(view);
}

} // namespace quorvel::grid
