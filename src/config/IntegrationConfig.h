#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

// The integration settings that the settings window edits: folders, file
// names and extensions of the files exchanged with the pharmacy's system,
// layout, instalments written into the files, return files wanted, the
// integration switch and the start with the desktop session.
namespace quorvel::config {

inline const QStringList kLayoutChoices{QStringLiteral("Padrão"), QStringLiteral("VetorFarma"), QStringLiteral("SantaCruz")};
inline const QStringList kReturnChoices{QStringLiteral("RET PEDIDO"), QStringLiteral("RET PEDIDO E NOTA")};

struct IntegrationConfig
{
    QString dirPedidos;
    QString dirRetornos;
    QString dirNotas;
    QString dirRelatorios;
    QString nomeArqPed;
    QString nomeArqRet;
    QString nomeArqNot;
    QString nomeArqRel;
    QString extencaoPed;
    QString extencaoRet;
    QString extencaoNot;
    QString extencaoRel;
    QString parcelasLayout;
    int layout = -1;     // index into kLayoutChoices, -1 for none
    int returnType = -1; // index into kReturnChoices, -1 for none
    bool integrado = false;
    bool iniciarComWindows = false;

    bool operator==(const IntegrationConfig &) const = default;
};

// The layout choice of a stored LAYOUT_INTEGRACAO ("0" to "2"); none (-1)
// for an empty or any other value.
int layoutChoiceFor(const QString &stored);
// The return-type choice of a stored STATUS_RETORNO: "N" the order and
// invoice files, "P" or empty the order file only; any other value keeps
// `current`.
int returnChoiceFor(const QString &stored, int current);
// What is stored for a choice: the layout as its index in text ("-1" for
// none); the return type "N" for the invoice files too, else "P".
QString layoutStoredFor(int choice);
QString returnStoredFor(int choice);

// "Padrão" has fixed file names: the four name fields are emptied and
// disabled; every other choice (none included) enables them.
bool fileNamesEditable(int layout);
// Applies the layout rule to `config`.
void applyLayoutRule(IntegrationConfig &config);

// Typing into a file-name or extension field: upper case, no point.
QString fileNameInput(const QString &typed);
// Typing into the instalments field: digits only.
QString instalmentInput(const QString &typed);

// Leaving the instalments field: empty becomes "0", the text is written as
// a whole number, and a number above `maximum` (QTDE_PARCELAS) becomes the
// maximum with the notice.
struct InstalmentCheck
{
    QString text;
    QString notice; // empty when the number stands
};
InstalmentCheck checkInstalments(const QString &text, qint64 maximum);
QString instalmentNotice(qint64 maximum);

// "Retornar": the integration columns of the settings row. `currentReturn`
// stays when the stored return state is unknown. Throws db::DbError.
IntegrationConfig loadIntegrationConfig(const QSqlDatabase &db, int currentReturn = -1);
// The seventeen columns in one statement. Throws db::DbError.
void saveIntegrationConfig(const QSqlDatabase &db, const IntegrationConfig &config);

// What "Gravar" needs from the installation.
struct SaveEnvironment
{
    QString applicationTitle; // names the autostart entry
    QString executable;
    QString programFolder;
};

struct SaveOutcome
{
    bool confirmed = false; // "Deseja gravar parametros?" answered "&Sim"
    bool stored = false;    // the settings row was written
    bool restart = false;   // the integration is on: the program restarts
    bool closeWindow = false;
};

inline const QString kEmptyExtensionNotice =
    QStringLiteral("Informe a extensão dos arquivos de pedido e de retorno para o sistema integrado!");

// "Gravar": with the integration on, an empty order or return extension is
// refused with kEmptyExtensionNotice before anything; otherwise asks, stores the columns, writes or removes the autostart
// entry, and tells what follows. Every notice goes through PopUpMessage.
SaveOutcome Gravar(const QSqlDatabase &db, const IntegrationConfig &config, const SaveEnvironment &environment);

inline const QString kRestartNotice = QStringLiteral("O sistema será reiniciado!.\rNada do que está sendo feito será perdido!");

} // namespace quorvel::config
