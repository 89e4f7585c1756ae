#include "db/SessionSettings.h"

#include "base/Colors.h"
#include "base/Log.h"
#include "base/ProgramFolder.h"
#include "db/Connection.h"
#include "db/SettingsStore.h"

#include <QFile>
#include <QLocale>

namespace quorvel {

SessionSettings &SessionSettings::instance()
{
    static SessionSettings settings;
    return settings;
}

QString SessionSettings::text(const QString &name) const
{
    QReadLocker lock(&m_lock);
    const QVariant v = m_values.value(name.toUpper());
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

enum class Kind { Text, Number, Days, ShortText };

struct Entry
{
    const char *name;
    Kind kind;
};

const Entry kEntries[] = {
    {"vinculo_prom_tabela_tipo", Kind::Text}, {"vinculo_prom_tabela", Kind::Text},
    {"tabela_promo_brinde_separada", Kind::Text}, {"prazo_param", Kind::Text},
    {"valor_minimo_pedido", Kind::Number}, {"valor_minimo_ped_param", Kind::Text},
    {"qtde_parcelas", Kind::Number}, {"prazo", Kind::Number}, {"estoque_zerado", Kind::Text},
    {"ver_estoque", Kind::Text}, {"perc_emb_padrao", Kind::ShortText}, {"valor_minimo_parcelas", Kind::Number},
    {"proporcao_brinde", Kind::Text}, {"DIF_DATA_INICIAL_PROMO", Kind::Days}, {"DIF_DATA_FINAL_PROMO", Kind::Days},
    {"VALOR_MINIMO_PAR_PARAM", Kind::Text}, {"autenticacao", Kind::Text}, {"prazo_tipo", Kind::Text},
    {"prazo_multiplo", Kind::Number}, {"prazo_limite", Kind::Number}, {"usuario_id", Kind::Text},
    {"integrado", Kind::Text}, {"dir_pedidos", Kind::Text}, {"dir_retornos", Kind::Text},
    {"dir_notas", Kind::Text}, {"nome_arq_ped", Kind::Text}, {"nome_arq_ret", Kind::Text},
    {"nome_arq_not", Kind::Text}, {"extencao_ped", Kind::Text}, {"extencao_ret", Kind::Text},
    {"extencao_not", Kind::Text}, {"layout_integracao", Kind::Text}, {"campos_default", Kind::Text},
    {"parcelas_layout", Kind::Text}, {"status_retorno", Kind::Text}, {"qtd_estoque_popup", Kind::Number},
    {"exirge_pedido_minimo", Kind::Text}, {"uf", Kind::Text}, {"link_catalogo", Kind::Text},
    {"RESPEITA_PRECO_MIN_PRODUTO", Kind::Text}, {"COR_PADRAO", Kind::Text}, {"COR_BACKGROUND", Kind::Text},
    {"TABELA_PROMO_COMBO_SEPARADA", Kind::Text}, {"VARIOS_COMBOS", Kind::Text},
};

struct MissingColumn
{
    QString name;
};

QVariant field(const db::SettingsRecord &record, const QString &name)
{
    if (!record.has(name))
        throw MissingColumn{name};
    return record.value(name);
}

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
    QString caption = QStringLiteral("Quorvel - ") + companyName + QStringLiteral(" -> Usuário - ") + userId
        + QLatin1Char(' ') + userName + QStringLiteral(" -> Atualização - ");
    caption += lastUpdate.isValid() ? lastUpdate.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QStringLiteral("Nunca");
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toUpper(caption);
}

HomeState ValidacaoInicial(QSqlDatabase db, SessionSettings &settings, const QString &companyName, bool supportMode)
{
    HomeState state;
    try {
        const std::optional<db::SettingsRecord> row = db::SettingsStore(db).read();
        if (!row)
            return state;
        const db::SettingsRecord &record = *row;
        // Every cached setting takes its column's value.
        for (const Entry &e : kEntries) {
            const QString name = QString::fromLatin1(e.name);
            const QVariant v = field(record, name.toUpper());
            switch (e.kind) {
            case Kind::Text:
                settings.setText(name, v.isNull() ? QString() : v.toString());
                break;
            case Kind::ShortText:
                settings.setText(name, v.isNull() ? QString() : Money::fromVariant(v).toShortString());
                break;
            case Kind::Number:
                settings.setNumber(name, Money::fromVariant(v));
                break;
            case Kind::Days:
                settings.setNumber(name, Money(int(Money::fromVariant(v).toInt64())));
                break;
            }
        }
        if (settings.number(QStringLiteral("prazo_multiplo")).isZero())
            settings.setNumber(QStringLiteral("prazo_multiplo"), Money(1));
        if (settings.number(QStringLiteral("prazo_limite")).isZero())
            settings.setNumber(QStringLiteral("prazo_limite"), Money(5000));
        if (settings.text(QStringLiteral("prazo_tipo")) == QLatin1String("M"))
            settings.setNumber(QStringLiteral("prazo_limite"), Money(5000));

        // The home buttons the settings switch on.
        const QString status = field(record, QStringLiteral("STATUS")).toString();
        state.statusActive = status == QLatin1String("S");
        if (state.statusActive) {
            if (db::flagFromStored(field(record, QStringLiteral("PORTIFOLIO"))))
                state.visibleButtons << HomeButton::Portfolio;
            if (db::flagFromStored(field(record, QStringLiteral("CATALOGO")))
                && !field(record, QStringLiteral("LINK_CATALOGO")).toString().isEmpty())
                state.visibleButtons << HomeButton::Catalogo;
            if (db::flagFromStored(field(record, QStringLiteral("CONEXAO_REMOTA"))))
                state.visibleButtons << HomeButton::TeamViewer;
            state.visibleButtons << HomeButton::NovoPedido << HomeButton::Pedidos << HomeButton::Promocoes
                                 << HomeButton::Titulos;
        }
        if (supportMode)
            state.visibleButtons << HomeButton::Configuracoes << HomeButton::Utilitarios;
        // Defaults for settings the server left empty.
        if (settings.text(QStringLiteral("RESPEITA_PRECO_MIN_PRODUTO")).isEmpty())
            settings.setText(QStringLiteral("RESPEITA_PRECO_MIN_PRODUTO"), QStringLiteral("S"));
        if (settings.text(QStringLiteral("link_catalogo")).isEmpty())
            state.visibleButtons.remove(HomeButton::Catalogo);
        // The integration timers run in an integrated installation.
        state.integrationTimers = settings.yes(QStringLiteral("integrado"));
        // The logo shown when the program folder has one.
        const QString logo = programPath(QStringLiteral("\\logo\\logo.png"));
        state.logoPath = QFile::exists(logo) ? logo : QString();
        // Colours of the background and the window headers.
        state.backgroundColor = colorFromSetting(settings.text(QStringLiteral("COR_BACKGROUND")));
        state.standardColor = colorFromSetting(settings.text(QStringLiteral("COR_PADRAO")));
        // The home window's caption: company, user and last update.
        state.caption = homeCaption(companyName, field(record, QStringLiteral("USUARIO_ID")).toString(),
                                    field(record, QStringLiteral("NOME_USUARIO")).toString(),
                                    field(record, QStringLiteral("DATA_HORA_ATUALIZACAO")).toDateTime());
        // A user switched off loses the commercial data.
        if (status == QLatin1String("N")) {
            for (const char *sql : kWipe)
                db::exec(db, QString::fromLatin1(sql));
            state.wiped = true;
        }
        state.ok = true;
    } catch (const MissingColumn &missing) {
        qCWarning(lcApp) << "Settings row without column" << missing.name;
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
