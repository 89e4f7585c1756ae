/*
 * Converts between the stored integration columns and the editable IntegrationConfig, cleans what
 * the user types into its fields, and runs the save. Loading maps the stored layout and return
 * texts to list indexes and then applies the rule that "Padrão" has no file names. Saving maps the
 * indexes back to text. Gravar confirms with the user, writes the row, creates or removes the
 * autostart entry, and reports in a SaveOutcome what the window should do next.
 */
#include "config/IntegrationConfig.h"

#include "base/Dialogs.h"
#include "base/Log.h"
#include "db/Connection.h"
#include "db/SettingsStore.h"
#include "platform/Autostart.h"


namespace quorvel::config {

int layoutChoiceFor(const QString &stored)
{
    // The text is trimmed, so " 1 " gives 1; "3" or "" gives -1.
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
    // Unlike the layout, the return state is not trimmed, so "N " keeps `current`.
    if (stored == QLatin1String("N"))
        return 1;
    if (stored == QLatin1String("P") || stored.isEmpty())
        return 0;
    return current;
}

QString layoutStoredFor(int choice)
{
    // An index outside kLayoutChoices, e.g. 3, is stored as "-1".
    return QString::number(choice >= 0 && choice < kLayoutChoices.size() ? choice : -1);
}

QString returnStoredFor(int choice)
{
    // Every choice other than 1, including -1 for none, is stored as "P", so a config with no
    // return type reads back as 0.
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
    // Only the four names are cleared; the folders and extensions stay.
    config.nomeArqPed.clear();
    config.nomeArqRet.clear();
    config.nomeArqNot.clear();
    config.nomeArqRel.clear();
}

QString fileNameInput(const QString &typed)
{
    // For example, "ped.txt" becomes "PEDTXT".
    QString out = typed.toUpper();
    out.remove(QLatin1Char('.'));
    return out;
}

QString instalmentInput(const QString &typed)
{
    QString out;
    // Only ASCII digits are kept, so "1a2" becomes "12".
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
    // Blank or whitespace-only text reads as 0. Otherwise the number is rewritten without leading
    // zeros, e.g. "05" becomes "5".
    const QString digits = text.trimmed().isEmpty() ? QStringLiteral("0") : text.trimmed();
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok);
    // The maximum itself is the value the field is set to, so it stands;
    // a number too long to read is above any maximum.
    if (ok && number <= maximum) {
        out.text = QString::number(number);
        return out;
    }
    // For example, "7" with a maximum of 6 becomes "6" and carries the notice.
    out.text = QString::number(maximum);
    out.notice = instalmentNotice(maximum);
    return out;
}

IntegrationConfig loadIntegrationConfig(const QSqlDatabase &db, int currentReturn)
{
    IntegrationConfig c;
    // Set first so that a missing settings row still returns `currentReturn`, with every other
    // field at its default and the layout rule not applied.
    c.returnType = currentReturn;
    const std::optional<db::IntegrationFiles> stored = db::SettingsStore(db).integrationFiles();
    if (!stored)
        return c;
    const db::IntegrationFiles &f = *stored;
    c.dirPedidos = f.ordersFolder;
    c.dirRetornos = f.returnsFolder;
    c.dirNotas = f.invoicesFolder;
    c.dirRelatorios = f.reportsFolder;
    c.nomeArqPed = f.orderFileName;
    c.nomeArqRet = f.returnFileName;
    c.nomeArqNot = f.invoiceFileName;
    c.nomeArqRel = f.reportFileName;
    c.extencaoPed = f.orderExtension;
    c.extencaoRet = f.returnExtension;
    c.extencaoNot = f.invoiceExtension;
    c.extencaoRel = f.reportExtension;
    c.parcelasLayout = f.instalments;
    c.layout = layoutChoiceFor(f.layout);
    c.returnType = returnChoiceFor(f.returnState, currentReturn);
    c.integrado = f.integrated;
    c.iniciarComWindows = f.startWithSession;
    // A stored layout "0" therefore always loads with empty file names, whatever the row holds.
    applyLayoutRule(c);
    return c;
}

void saveIntegrationConfig(const QSqlDatabase &db, const IntegrationConfig &c)
{
    db::IntegrationFiles f;
    f.ordersFolder = c.dirPedidos;
    f.returnsFolder = c.dirRetornos;
    f.invoicesFolder = c.dirNotas;
    f.reportsFolder = c.dirRelatorios;
    f.orderFileName = c.nomeArqPed;
    f.returnFileName = c.nomeArqRet;
    f.invoiceFileName = c.nomeArqNot;
    f.reportFileName = c.nomeArqRel;
    f.orderExtension = c.extencaoPed;
    f.returnExtension = c.extencaoRet;
    f.invoiceExtension = c.extencaoNot;
    f.reportExtension = c.extencaoRel;
    f.layout = layoutStoredFor(c.layout);
    f.instalments = c.parcelasLayout;
    f.returnState = returnStoredFor(c.returnType);
    f.integrated = c.integrado;
    f.startWithSession = c.iniciarComWindows;
    db::SettingsStore(db).saveIntegrationFiles(f);
}

SaveOutcome Gravar(const QSqlDatabase &db, const IntegrationConfig &config, const SaveEnvironment &env)
{
    SaveOutcome out;
    // Any answer other than Yes returns an outcome with every flag false.
    if (PopUpMessage(QStringLiteral("Deseja gravar parametros?"), mtConfirmation, mbYes | mbNo, mrNo) != mrYes)
        return out;
    out.confirmed = true;

    try {
        saveIntegrationConfig(db, config);
        out.stored = true;
    } catch (const db::DbError &e) {
        qCWarning(lcConfig) << "Saving the integration settings failed:" << e.message();
        PopUpMessage(QStringLiteral("Erro ao gravar parametro"), mtError, mbClose, mrClose);
    }

    // The start with the session: an autostart entry of the desktop.
    if (config.iniciarComWindows) {
        // A failed autostart write returns before the success notice, with neither `restart` nor
        // `closeWindow` set.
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
    // With the integration on, the caller is told to restart; otherwise it is told to close the
    // settings window.
    if (config.integrado) {
        PopUpMessageTimed(kRestartNotice, 10, mtConfirmation, mrNone, 0, mbClose);
        out.restart = true;
    } else {
        out.closeWindow = true;
    }
    return out;
}

} // namespace quorvel::config
