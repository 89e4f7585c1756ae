#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>

namespace quorvel::devserver {

// What the reference server offers to keep installations current.
struct UpdateOptions
{
    QString programFile;          // the executable offered as the new version
    QString programVersion;       // its four-number version ("1.0.0.2")
    bool wrongSignature = false;  // sign it with a key nobody trusts
    QString keyFile;              // keeps the signing key across runs
    bool sendLogo = false;        // send missing logo files (the program restarts);
                                  // the quorvel-devserver command sets it unless
                                  // --no-update-logo is given
    bool logoEveryTime = false;   // with sendLogo: also to installations that have them
    bool logoChanging = false;    // with logoEveryTime: a different logo in every answer
};

// Takes the update options out of `arguments`, leaving the others:
//   --update-file PATH --update-version VERSION --update-bad-signature
//   --update-key-file PATH --update-logo --no-update-logo
//   --update-logo-always --update-logo-changing
// Returns false with a message for a missing or bad value.
bool takeUpdateArguments(QStringList *arguments, UpdateOptions *options, QString *error);
QString updateUsageText();

// Compares two dotted version texts part by part as numbers.
int compareVersions(const QString &a, const QString &b);

struct UpdateReply
{
    int status = 200;
    QByteArray body; // JSON
};

// The six operations that keep an installation current, without the
// transport and the token check:
//   CheckVersao, DownloadVersao    the offered program, signed (Ed25519,
//                                  "Vatur.exe.sig" beside "Vatur.exe"),
//                                  with its signed manifest
//                                  ("Vatur.manifest", "Vatur.manifest.sig");
//                                  CheckVersao names its "Versao"
//   DownloadArquivos               "Ok" for every file; with `sendLogo` a
//                                  generated logo and icon when missing
//   DownloadArquivosFirebird       nothing (the engine is the system's)
//   DownloadBanners                three generated general banners
//   DownloadBannersPromocionais    one generated banner per valid promotion
//                                  the installation names (only the known
//                                  ones when `promotionIds` is given)
// Thread-safe once started.
class UpdatesService
{
public:
    explicit UpdatesService(UpdateOptions options, QStringList promotionIds = {});

    // Reads the program file and loads or creates the key pair. Pictures are
    // drawn when first asked for.
    bool start(QString *error);

    QString publicKeyBase64() const { return QString::fromLatin1(m_publicKey.toBase64()); }

    static bool handles(const QString &operation);
    UpdateReply handle(const QString &operation, const QByteArray &body);

    // Loads the key pair kept in `keyFile` (base64 of the 64-byte secret
    // key), or creates and keeps a new one; empty `keyFile`: a new pair.
    static bool loadOrCreateKeys(const QString &keyFile, QByteArray *publicKey, QByteArray *secretKey,
                                 QString *error);

    // Generated pictures, for tests and the demo.
    static QByteArray drawBanner(const QString &name, int variant);
    static QByteArray drawLogo();
    static QByteArray drawIcon();
    static QStringList generalBannerNames();
    static QString promotionalBannerName(const QString &promotionId);

private:
    UpdateReply checkVersion(const QByteArray &body) const;
    UpdateReply downloadVersion(const QByteArray &body) const;
    UpdateReply runtimeFiles(const QByteArray &body) const;
    UpdateReply banners(const QByteArray &body, bool promotional);
    bool offersUpdateTo(const QString &clientVersion) const;
    QByteArray promotionalPicture(const QString &promotionId);
    QByteArray generalPicture(const QString &name);

    UpdateOptions m_options;
    QSet<QString> m_promotionIds;
    QByteArray m_publicKey;
    QByteArray m_secretKey;
    QString m_packedProgram;
    QString m_packedSignature;
    QString m_packedManifest;
    QString m_packedManifestSignature;
    QHash<QString, QByteArray> m_general;
    QHash<QString, QByteArray> m_promotional;
    QMutex m_mutex;
    mutable std::atomic<int> m_logoAnswers{0};
};

} // namespace quorvel::devserver
