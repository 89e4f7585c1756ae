#pragma once

#include <QHash>
#include <QMdiSubWindow>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace quorvel {

// The child windows of the home window: at most one per key, the key being
// the window's class name without its namespace ("TFPedidos"). A window
// leaves the registry when its frame is destroyed.
class WindowRegistry
{
public:
    void add(const QString &key, QMdiSubWindow *frame) { m_frames.insert(key, frame); }
    QMdiSubWindow *frame(const QString &key) const { return m_frames.value(key).data(); }
    QWidget *window(const QString &key) const
    {
        const QMdiSubWindow *sub = frame(key);
        return sub ? sub->widget() : nullptr;
    }
    // Every frame still alive, for closing all of them.
    QList<QMdiSubWindow *> frames(const QStringList &except = {}) const
    {
        QList<QMdiSubWindow *> out;
        for (auto it = m_frames.constBegin(); it != m_frames.constEnd(); ++it)
            if (it.value() && !except.contains(it.key()))
                out << it.value().data();
        return out;
    }

    template <class W>
    static QString keyOf()
    {
        const QString name = QString::fromLatin1(W::staticMetaObject.className());
        return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
    }
    template <class W>
    W *find() const
    {
        return qobject_cast<W *>(window(keyOf<W>()));
    }

private:
    QHash<QString, QPointer<QMdiSubWindow>> m_frames;
};

} // namespace quorvel
