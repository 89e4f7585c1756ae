#pragma once

#include "base/Money.h"
#include "db/SettingKeys.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QReadWriteLock>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace quorvel {

// Process-wide cache of the settings row PARAMETROS. Values are kept under
// the column's name, case-insensitively; numbers as four-decimal Money. The
// program names its columns with the keys of setting:: (SettingKeys.h);
// the names as text serve the loader and the tests' fixtures.
class SessionSettings
{
public:
    static SessionSettings &instance();

    QString text(const setting::Key &key) const { return text(key.name()); }
    Money number(const setting::Key &key) const { return number(key.name()); }
    int integer(const setting::Key &key) const { return integer(key.name()); }
    bool yes(const setting::Key &key) const { return yes(key.name()); }
    bool has(const setting::Key &key) const { return has(key.name()); }
    void setText(const setting::Key &key, const QString &value) { setText(key.name(), value); }
    void setNumber(const setting::Key &key, Money value) { setNumber(key.name(), value); }

    QString text(const QString &name) const;
    Money number(const QString &name) const;
    int integer(const QString &name) const { return int(number(name).toInt64()); }
    bool yes(const QString &name) const { return text(name) == QLatin1String("S"); }
    bool has(const QString &name) const;

    void setText(const QString &name, const QString &value);
    void setNumber(const QString &name, Money value);
    void clear();

private:
    mutable QReadWriteLock m_lock;
    QHash<QString, QVariant> m_values;
};

// The nine button-bar items that the settings decide.
enum class HomeButton {
    NovoPedido,
    Pedidos,
    Promocoes,
    Catalogo,
    Titulos,
    Configuracoes,
    Portfolio,
    Utilitarios,
    TeamViewer,
};

// What the home window shows after the settings were read.
struct HomeState
{
    bool ok = false;                 // false: an error stopped the reading
    QSet<HomeButton> visibleButtons; // of the nine decided ones
    bool integrationTimers = false;
    QString caption;                 // empty when not reached
    QColor standardColor = Qt::white;   // COR_PADRAO
    QColor backgroundColor = Qt::white; // COR_BACKGROUND
    QString logoPath;                // empty: no logo
    bool wiped = false;              // commercial data deleted (status "N")
    bool statusActive = false;       // STATUS is "S"
};

// Reads PARAMETROS into `settings` and decides the home window's state;
// wipes the commercial data when the user's status is "N". `supportMode`
// shows the settings and utilities buttons (an installation setting).
HomeState ValidacaoInicial(QSqlDatabase db, SessionSettings &settings, const QString &companyName,
                           bool supportMode = false);

// The caption rule alone: upper-cased with the locale's rules.
QString homeCaption(const QString &companyName, const QString &userId, const QString &userName,
                    const QDateTime &lastUpdate);

} // namespace quorvel
