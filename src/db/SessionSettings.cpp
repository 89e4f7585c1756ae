/*
 * Keeps a process-wide map of the settings row's values, guarded by a read/write lock, and fills
 * it from the row when the home window opens. Every read and write upper-cases the name first, so
 * callers may use any case. ValidacaoInicial reads the row once through SettingsStore and copies
 * the cached columns with their fallbacks. It then works out the home window's buttons, colours,
 * logo and caption from the cache and the row, and runs the kWipe deletions when STATUS is "N". A
 * missing column or a database error ends the run with ok false and no buttons.
 */
#include "db/SessionSettings.h"

#include "base/Colors.h"
#include "base/Log.h"
#include "base/ProgramFolder.h"
#include "db/Connection.h"
#include "db/SettingsStore.h"

#include <QFile>
#include <QLocale>

namespace quorvel {

// Function-local static: the language builds it once, on the first call, with thread-safe
// initialisation, and every later caller shares it.
SessionSettings &SessionSettings::instance()
{
    static SessionSettings settings;
    return settings;
}

QString SessionSettings::text(const QString &name) const
{
    QReadLocker lock(&m_lock);
    // An absent name gives an invalid QVariant, whose text is a null string, so text() cannot tell
    // a missing setting from an empty one; has() can.
    const QVariant v = m_values.value(name.toUpper());
    // Values stored by setNumber come back as their shortest text, so 5.0000 reads as "5".
    if (v.userType() == qMetaTypeId<Money>())
        return v.value<Money>().toShortString();
    return v.toString();
}

Money SessionSettings::number(const QString &name) const
{
    QReadLocker lock(&m_lock);
    const QVariant v = m_values.value(name.toUpper());
    if (v.userType() == qMetaTypeId<Money>())
        return v.value<Money>();
    // Values stored with setText are parsed here, so number() works for settings written by either
    // setter.
    return Money::fromText(v.toString());
}

bool SessionSettings::has(const QString &name) const
{
    QReadLocker lock(&m_lock);
    return m_values.contains(name.toUpper());
}

void SessionSettings::setText(const QString &name, const QString &value)
{
    QWriteLocker lock(&m_lock);
    // A null value is stored as an empty non-null string, so the key exists and has() is true even
    // when the column was NULL.
    m_values.insert(name.toUpper(), value.isNull() ? QString(QLatin1String("")) : value);
}

void SessionSettings::setNumber(const QString &name, Money value)
{
    QWriteLocker lock(&m_lock);
    m_values.insert(name.toUpper(), QVariant::fromValue(value));
}

void SessionSettings::clear()
{
    QWriteLocker lock(&m_lock);
    m_values.clear();
}

namespace {

// Thrown by field() and caught in ValidacaoInicial, which logs the column name.
struct MissingColumn
{
    QString name;
};

QVariant field(const db::SettingsRecord &record, const setting::Key &key)
{
    // It throws instead of returning NULL, so a row whose schema lacks a column stops the whole
    // reading rather than caching an empty value.
    if (!record.has(key))
        throw MissingColumn{key.name()};
    return record.value(key);
}

// Every cached setting takes its column's value, or its fallback when the
// row leaves it empty.
void cache(const db::SettingsRecord &record, SessionSettings &settings)
{
    using setting::Kind;
    // Columns are cached in the order of setting::Cached. A MissingColumn part-way through leaves
    // the earlier ones already written to settings.
    for (const setting::Key *key : setting::Cached) {
        const QVariant v = field(record, *key);
        switch (key->kind) {
        case Kind::Text:
            settings.setText(*key, v.isNull() ? QString() : v.toString());
            break;
        case Kind::ShortText:
            settings.setText(*key, v.isNull() ? QString() : Money::fromVariant(v).toShortString());
            break;
        case Kind::Number:
            settings.setNumber(*key, Money::fromVariant(v));
            break;
        case Kind::Days:
            // Days keep only the integer that Money::toInt64 gives, so a fraction stored in the
            // column is not carried into the cache.
            settings.setNumber(*key, Money(int(Money::fromVariant(v).toInt64())));
            break;
        }
        if (!key->fallback)
            continue;
        const QString fallback = QString::fromLatin1(key->fallback);
        // Text kinds fall back when empty, number kinds when zero. For example, PRAZO_MULTIPLO
        // stored as 0 is cached as 1, and a blank RESPEITA_PRECO_MIN_PRODUTO becomes "S".
        if (key->kind == Kind::Text || key->kind == Kind::ShortText) {
            if (settings.text(*key).isEmpty())
                settings.setText(*key, fallback);
        } else if (settings.number(*key).isZero()) {
            settings.setNumber(*key, Money::fromText(fallback));
        }
    }
}

// These statements run in this order when the user's status is "N". Rows of produtos are deleted
// only when their quantity is NULL or zero; every other listed table is emptied.
const char *const kWipe[] = {
    "Delete from Estoque", "Delete from Estoque_novo", "Delete from Estoque_temp",
    "Delete from produtos where QUANTIDADE is null or quantidade=0", "Delete from tabela_preco_cliente",
    "Delete from Tabela_preco_item", "Delete from Tabela_preco", "Delete from Tabela_promocional_cliente",
    "Delete from Tabela_promocional_item", "Delete from Tabela_promocional", "Delete from titulos",
    "Delete from Tabela_promocional_item_brinde", "Delete from tabela_promocional_tabela",
};

} // namespace

QString homeCaption(const QString &companyName, const QString &userId, const QString &userName,
                    const QDateTime &lastUpdate)
{
    // Example: company ACME, user 7 named Test, never updated, gives "QUORVEL - ACME -> USUÁRIO -
    // 7 TEST -> ATUALIZAÇÃO - NUNCA".
    QString caption = QStringLiteral("Quorvel - ") + companyName + QStringLiteral(" -> Usuário - ") + userId
        + QLatin1Char(' ') + userName + QStringLiteral(" -> Atualização - ");
    caption += lastUpdate.isValid() ? lastUpdate.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QStringLiteral("Nunca");
    // Upper-casing with the Brazilian Portuguese locale turns the accented letters of the fixed
    // words into their upper-case forms.
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toUpper(caption);
}

HomeState ValidacaoInicial(QSqlDatabase db, SessionSettings &settings, const QString &companyName, bool supportMode)
{
    HomeState state;
    try {
        const std::optional<db::SettingsRecord> row = db::SettingsStore(db).read();
        // An empty table returns the default state, with ok false and no buttons, and adds nothing
        // to the cache.
        if (!row)
            return state;
        const db::SettingsRecord &record = *row;
        // cache() must run first, because the steps below read PRAZO_TIPO, LINK_CATALOGO,
        // INTEGRADO and the colours from settings rather than from the row.
        cache(record, settings);
        // Terms counted in months have no day limit of their own.
        if (settings.text(setting::PrazoTipo) == QLatin1String("M"))
            settings.setNumber(setting::PrazoLimite, Money::fromText(QString::fromLatin1(setting::PrazoLimite.fallback)));

        // The home buttons the settings switch on.
        const QString status = field(record, setting::Status).toString();
        // Only the exact text "S" counts as active. Any other status, including empty, gets none
        // of these buttons, and only "N" leads to the wipe.
        state.statusActive = status == QLatin1String("S");
        if (state.statusActive) {
            if (db::flagFromStored(field(record, setting::Portifolio)))
                state.visibleButtons << HomeButton::Portfolio;
            if (db::flagFromStored(field(record, setting::Catalogo))
                && !field(record, setting::LinkCatalogo).toString().isEmpty())
                state.visibleButtons << HomeButton::Catalogo;
            if (db::flagFromStored(field(record, setting::ConexaoRemota)))
                state.visibleButtons << HomeButton::TeamViewer;
            state.visibleButtons << HomeButton::NovoPedido << HomeButton::Pedidos << HomeButton::Promocoes
                                 << HomeButton::Titulos;
        }
        // The support buttons are added whatever the status, so an inactive user in support mode
        // still sees them.
        if (supportMode)
            state.visibleButtons << HomeButton::Configuracoes << HomeButton::Utilitarios;
        // This removes the catalogue button whenever the cached link is empty, whichever step
        // added it.
        if (settings.text(setting::LinkCatalogo).isEmpty())
            state.visibleButtons.remove(HomeButton::Catalogo);
        // The integration timers run in an integrated installation.
        state.integrationTimers = settings.yes(setting::Integrado);
        // The logo shown when the program folder has one.
        const QString logo = programPath(QStringLiteral("\\logo\\logo.png"));
        // An empty path tells the window to show no logo.
        state.logoPath = QFile::exists(logo) ? logo : QString();
        // Colours of the background and the window headers.
        state.backgroundColor = colorFromSetting(settings.text(setting::CorBackground));
        state.standardColor = colorFromSetting(settings.text(setting::CorPadrao));
        // The home window's caption: company, user and last update.
        state.caption = homeCaption(companyName, field(record, setting::UsuarioId).toString(),
                                    field(record, setting::NomeUsuario).toString(),
                                    field(record, setting::DataHoraAtualizacao).toDateTime());
        // A user switched off loses the commercial data.
        if (status == QLatin1String("N")) {
            // Each statement goes to db::exec in turn, and no transaction is opened here. A
            // DbError part-way through leaves the earlier deletions done and wiped false.
            for (const char *sql : kWipe)
                db::exec(db, QString::fromLatin1(sql));
            state.wiped = true;
        }
        // ok is set last, so any throw above leaves it false.
        state.ok = true;
    } catch (const MissingColumn &missing) {
        qCWarning(lcApp) << "Settings row without column" << missing.name;
        // On either error only the buttons are cleared. Fields already set, such as statusActive
        // or caption, keep their values, and the settings stay partly cached.
        state.visibleButtons.clear();
        state.ok = false;
    } catch (const db::DbError &e) {
        qCWarning(lcApp) << "Reading the settings row failed:" << e.message();
        state.visibleButtons.clear();
        state.ok = false;
    }
    return state;
}

} // namespace quorvel
