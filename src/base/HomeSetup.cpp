/*
 * Holds the fixed file and folder lists of the program folder and the start-up housekeeping that
 * uses them. Each list is a function-local static, built once and returned by reference. Its
 * entries are relative to the program folder and written with backslashes, and programPath
 * resolves them. removeUpdateLeftovers deletes files marked with Deletar plus a few fixed files,
 * using engineFiles to find the marked copy beside each engine file. createStandardFolders makes
 * each missing folder of standardFolders.
 */
#include "base/HomeSetup.h"

#include "base/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QThread>

namespace quorvel::home {

const QStringList &runtimeFiles()
{
#ifndef Q_OS_WIN
    // Elsewhere the browser and the database engine come with the system:
    // only the program's own files are kept.
    static const QStringList list = {QStringLiteral("DB_NOVO.FBD"), QStringLiteral("logo\\logo.png"),
                                     QStringLiteral("logo\\Icone.ico")};
#else
    static const QStringList list = {
        QStringLiteral("cef.pak"), QStringLiteral("cef_100_percent.pak"), QStringLiteral("cef_200_percent.pak"),
        QStringLiteral("cef_extensions.pak"), QStringLiteral("d3dcompiler_43.dll"), QStringLiteral("d3dcompiler_47.dll"),
        QStringLiteral("devtools_resources.pak"), QStringLiteral("icudtl.dat"), QStringLiteral("libcef.dll"),
        QStringLiteral("libEGL.dll"), QStringLiteral("libGLESv2.dll"), QStringLiteral("natives_blob.bin"),
        QStringLiteral("snapshot_blob.bin"), QStringLiteral("widevinecdmadapter.dll"), QStringLiteral("TeamViewer.exe"),
        QStringLiteral("DB_NOVO.FBD"), QStringLiteral("logo\\logo.png"), QStringLiteral("logo\\Icone.ico")};
#endif
    return list;
}

const QStringList &engineFiles()
{
    // Entries may include subfolders separated by backslashes; removeUpdateLeftovers splits each
    // entry at the last one.
    static const QStringList list = {
        QStringLiteral("intl\\fbintl.conf"), QStringLiteral("intl\\fbintl.dll"), QStringLiteral("lib\\fbclient_ms.lib"),
        QStringLiteral("lib\\ib_util_ms.lib"), QStringLiteral("plugins\\udr\\udrcpp_example.dll"),
        QStringLiteral("plugins\\engine12.dll"), QStringLiteral("plugins\\fbtrace.dll"),
        QStringLiteral("plugins\\legacy_auth.dll"), QStringLiteral("plugins\\legacy_usermanager.dll"),
        QStringLiteral("plugins\\srp.dll"), QStringLiteral("plugins\\udr_engine.conf"),
        QStringLiteral("plugins\\udr_engine.dll"), QStringLiteral("udf\\fbudf.dll"), QStringLiteral("udf\\fbudf.sql"),
        QStringLiteral("udf\\fbudf.txt"), QStringLiteral("udf\\ib_udf.dll"), QStringLiteral("udf\\ib_udf.sql"),
        QStringLiteral("udf\\ib_udf2.sql"), QStringLiteral("databases.conf"), QStringLiteral("fbclient.dll"),
        QStringLiteral("firebird.conf"), QStringLiteral("ib_util.dll"), QStringLiteral("icudt52.dll"),
        QStringLiteral("icudt52l.DAT"), QStringLiteral("icuin52.dll"), QStringLiteral("icuuc52.dll"),
        QStringLiteral("IDPLicense.txt"), QStringLiteral("IPLicense.txt"), QStringLiteral("msvcp100.dll"),
        QStringLiteral("msvcr100.dll"), QStringLiteral("security3.fdb"), QStringLiteral("zlib1.dll")};
    return list;
}

const QStringList &standardFolders()
{
    static const QStringList list = {
        QStringLiteral("\\Conexoes\\Enviar\\Backup"), QStringLiteral("\\Conexoes\\Receber\\Backup"),
        QStringLiteral("\\Pedidos\\Envio\\Backup"), QStringLiteral("\\Dicionarios\\Backup"),
        QStringLiteral("\\Pedidos\\Retornos\\Backup"), QStringLiteral("\\Pedidos\\Notas\\Backup"),
        QStringLiteral("\\Conexoes\\Receber\\Atualizacao"), QStringLiteral("\\Conexoes\\Receber\\Arquivos"),
        QStringLiteral("\\Conexoes\\Receber\\Retorno"), QStringLiteral("\\Conexoes\\Versoes\\Atualizador\\Backup"),
        QStringLiteral("\\Banners"), QStringLiteral("\\Banners Promocionais"), QStringLiteral("\\Logo")};
    return list;
}

void removeUpdateLeftovers(int attempts)
{
    QDir folder(programFolder());
    // Matches any file whose name contains Deletar, directories excluded, and only at the top
    // level of the program folder. Failed removals are ignored.
    for (const QString &name : folder.entryList({QStringLiteral("*Deletar*")}, QDir::Files))
        QFile::remove(folder.filePath(name));
    const QString vatur = programPath(QStringLiteral("\\VaturDeletar.exe"));
    // A second pass for VaturDeletar.exe, which the wildcard already tried. While the file still
    // exists it is retried up to attempts times with a one-second sleep, so the call can block for
    // about attempts seconds. An attempts value of 0 skips this pass.
    for (int i = 0; i < attempts && QFile::exists(vatur); ++i) {
        if (QFile::remove(vatur))
            break;
        QThread::sleep(1);
    }
    for (const QString &entry : engineFiles()) {
        // Example: "plugins\\fbtrace.dll" gives dir "plugins" and name "fbtrace.dll", so
        // programPath("plugins\\Deletarfbtrace.dll") is removed. "fbclient.dll" has no slash and
        // gives "\\Deletarfbclient.dll".
        const int slash = entry.lastIndexOf(QLatin1Char('\\'));
        const QString dir = slash < 0 ? QString() : entry.left(slash);
        const QString name = slash < 0 ? entry : entry.mid(slash + 1);
        const QString path = programPath(dir + QStringLiteral("\\Deletar") + name);
        if (QFile::exists(path))
            QFile::remove(path);
    }
    // These two are removed unconditionally. For a missing file, remove returns false, which is
    // ignored.
    QFile::remove(programPath(QStringLiteral("\\Orvikcli.exe")));
    QFile::remove(QDir(programFolder()).filePath(QStringLiteral("DB.FBD")));
}

void createStandardFolders()
{
    for (const QString &folder : standardFolders()) {
        const QString path = programPath(folder);
        // mkpath also makes missing parents, e.g. Conexoes and Enviar for \Conexoes\Enviar\Backup.
        // A failure is not reported.
        if (!QDir(path).exists())
            QDir().mkpath(path);
    }
}

} // namespace quorvel::home
