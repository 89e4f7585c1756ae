#include "config/IntegrationConfig.h"

#include "app/Dialogs.h"
#include "app/Log.h"
#include "db/Connection.h"
#include "platform/Autostart.h"

#include <QSqlQuery>

namespace quorvel::config {

int layoutChoiceFor(const QString &stored)
{
    const QString s = stored.trimmed();
    if (s == QLatin1String("0"))
        return 0;
    if (s == QLatin1String("1"))
        return 1;
    if (s == QLatin1String("2"))
        return 2;
    return -1;
}

int returnChoiceFor(const QString &stored, int current)
{
    if (stored == QLatin1String("N"))
        return 1;
    if (stored == QLatin1String("P") || stored.isEmpty())
        return 0;
    return current;
}

QString layoutStoredFor(int choice)
{
    return QString::number(choice >= 0 && choice < kLayoutChoices.size() ? choice : -1);
}

QString returnStoredFor(int choice)
{
    return choice == 1 ? QStringLiteral("N") : QStringLiteral("P");
}

bool fileNamesEditable(int layout)
{
    return layout != 0;
}

void applyLayoutRule(IntegrationConfig &config)
{
    if (fileNamesEditable(config.layout))
        return;
    config.nomeArqPed.clear();
    config.nomeArqRet.clear();
    config.nomeArqNot.clear();
    config.nomeArqRel.clear();
}

QString fileNameInput(const QString &typed)
{
    QString out = typed.toUpper();
    out.remove(QLatin1Char('.'));
    return out;
}

QString instalmentInput(const QString &typed)
{
    QString out;
    for (const QChar c : typed)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
    return out;
}

QString instalmentNotice(qint64 maximum)
{
    return QStringLiteral("Qtde. Parcelas, menor que quantidade máxima de "
                          "parcelas que é :")
        + QString::number(maximum) + QStringLiteral("!");
}

InstalmentCheck checkInstalments(const QString &text, qint64 maximum)
{
    InstalmentCheck out;
    const QString digits = text.trimmed().isEmpty() ? QStringLiteral("0") : text.trimmed();
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok);
    // The maximum itself is the value the field is set to, so it stands;
    // a number too long to read is above any maximum.
    if (ok && number <= maximum) {
        out.text = QString::number(number);
        return out;
    }
    out.text = QString::number(maximum);
    out.notice = instalmentNotice(maximum);
    return out;
}

IntegrationConfig loadIntegrationConfig(const QSqlDatabase &db, int currentReturn)
{
    IntegrationConfig c;
    c.returnType = currentReturn;
    QSqlQuery q = db::exec(db, QStringLiteral("select * from parametros"));
    if (!q.next())
        return c;
    auto text = [&q](const char *column) { return q.value(QLatin1String(column)).toString(); };
    c.dirPedidos = text("DIR_PEDIDOS");
    c.dirRetornos = text("DIR_RETORNOS");
    c.dirNotas = text("DIR_NOTAS");
    c.dirRelatorios = text("DIR_RELATORIOS");
    c.nomeArqPed = text("NOME_ARQ_PED");
    c.nomeArqRet = text("NOME_ARQ_RET");
    c.nomeArqNot = text("NOME_ARQ_NOT");
    c.nomeArqRel = text("NOME_ARQ_REL");
    c.extencaoPed = text("EXTENCAO_PED");
    c.extencaoRet = text("EXTENCAO_RET");
    c.extencaoNot = text("EXTENCAO_NOT");
    c.extencaoRel = text("EXTENCAO_REL");
    c.parcelasLayout = text("PARCELAS_LAYOUT");
    c.layout = layoutChoiceFor(text("LAYOUT_INTEGRACAO"));
    c.returnType = returnChoiceFor(text("STATUS_RETORNO"), currentReturn);
    c.integrado = text("INTEGRADO") == QLatin1String("S");
    c.iniciarComWindows = text("INICIAR_COM_WINDOWS") == QLatin1String("S");
    applyLayoutRule(c);
    return c;
}

void saveIntegrationConfig(const QSqlDatabase &db, const IntegrationConfig &c)
{
    auto flag = [](bool on) { return on ? QStringLiteral("S") : QStringLiteral("N"); };
    db::exec(db,
             QStringLiteral("update parametros set dir_pedidos=:dir_pedidos "
                            ",dir_retornos=:dir_retornos, dir_relatorios=:dir_relatorios, "
                            "dir_notas=:dir_notas, nome_arq_ped=:nome_arq_ped, "
                            "nome_arq_ret=:nome_arq_ret,nome_arq_not=:nome_arq_not,"
                            "nome_arq_rel=:nome_arq_rel, "
                            "extencao_ped=:extencao_ped,extencao_ret=:extencao_ret,"
                            "extencao_not=:extencao_not, extencao_rel=:extencao_rel, "
                            "layout_integracao=:layout_integracao,"
                            "iniciar_com_windows=:iniciar_com_windows, "
                            "integrado=:integrado, parcelas_layout=:parcelas_layout, "
                            "status_retorno=:status_retorno "),
             {{":dir_pedidos", c.dirPedidos},
              {":dir_retornos", c.dirRetornos},
              {":dir_relatorios", c.dirRelatorios},
              {":dir_notas", c.dirNotas},
              {":nome_arq_ped", c.nomeArqPed},
              {":nome_arq_ret", c.nomeArqRet},
              {":nome_arq_not", c.nomeArqNot},
              {":nome_arq_rel", c.nomeArqRel},
              {":extencao_ped", c.extencaoPed},
              {":extencao_ret", c.extencaoRet},
              {":extencao_not", c.extencaoNot},
              {":extencao_rel", c.extencaoRel},
              {":layout_integracao", layoutStoredFor(c.layout)},
              {":iniciar_com_windows", flag(c.iniciarComWindows)},
              {":integrado", flag(c.integrado)},
              {":parcelas_layout", c.parcelasLayout},
              {":status_retorno", returnStoredFor(c.returnType)}});
}

SaveOutcome Gravar(const QSqlDatabase &db, const IntegrationConfig &config, const SaveEnvironment &env)
{
    SaveOutcome out;
    if (PopUpMessage(QStringLiteral("Deseja gravar parametros?"), mtConfirmation, mbYes | mbNo, mrNo) != mrYes)
        return out;
    out.confirmed = true;

    try {
        saveIntegrationConfig(db, config);
        out.stored = true;
    } catch (const db::DbError &e) {
        qCWarning(lcConfig).noquote() << "Integration settings not stored:" << e.message();
        PopUpMessage(QStringLiteral("Erro ao gravar parametro"), mtError, mbClose, mrClose);
    }

    // The start with the session: an autostart entry of the desktop.
    if (config.iniciarComWindows) {
        if (!platform::setAutostart(env.applicationTitle, env.executable, env.programFolder, true)) {
            PopUpMessage(QStringLiteral("Erro ao gravar registro"), mtError, mbClose, mrClose);
            return out;
        }
    } else if (platform::hasAutostart(env.applicationTitle)) {
        if (platform::setAutostart(env.applicationTitle, env.executable, env.programFolder, false))
            PopUpMessage(QStringLiteral("Registro alterado!"), mtInformation, mbClose, mrClose);
        else
            PopUpMessage(QStringLiteral("Erro ao gravar registro"), mtError, mbClose, mrClose);
    }

    PopUpMessage(QStringLiteral("Parametros gravados com sucesso!"), mtInformation, mbClose, mrClose);
    if (config.integrado) {
        PopUpMessageTimed(kRestartNotice, 10, mtConfirmation, mrNone, 0, mbClose);
        out.restart = true;
    } else {
        out.closeWindow = true;
    }
    return out;
}

} // namespace quorvel::config
