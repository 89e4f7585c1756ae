/*
 * Looks grid texts up in the program's translation table and lays a grey label, centred, over an
 * item view's viewport while the view's model has no rows. The label follows the model's
 * insertions, removals, resets and layout changes, and the viewport's resizes, through its own
 * event filter.
 */
#include "app/ui/GridTexts.h"

#include "app/ui/Translations.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QEvent>
#include <QLabel>

namespace quorvel::grid {

namespace {

// Keeps the mark over the middle of the viewport, shown only while the
// model is empty.
class EmptyMark : public QLabel
{
public:
    explicit EmptyMark(QAbstractItemView *view) : QLabel(emptyMark(), view->viewport()), m_view(view)
    {
        setObjectName(QStringLiteral("semDados"));
        setAlignment(Qt::AlignCenter);
        // Clicks pass through the label to the view underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
        setPalette(pal);
        view->viewport()->installEventFilter(this);
        if (QAbstractItemModel *model = view->model()) {
            // The model is read once here; a model set on the view afterwards is not followed.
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
        // A view without a model counts as empty, so the mark shows.
        setVisible(!model || model->rowCount() == 0);
        setGeometry(m_view->viewport()->rect());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            update();
        return QLabel::eventFilter(watched, event);
    }

private:
    QAbstractItemView *m_view;
};

} // namespace

QString text(const char *source)
{
    const char *translated = ownTranslation("QuorvelGrid", source);
    return QString::fromUtf8(translated ? translated : source);
}

void showEmptyMark(QAbstractItemView *view)
{
    // The label's parent is the viewport, which owns it and deletes it with itself.
    new EmptyMark(view);
}

} // namespace quorvel::grid
