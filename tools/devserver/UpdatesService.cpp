/*
 * Serves the program update, runtime file and banner operations. start() must run first. It loads
 * or makes an Ed25519 key with libsodium and, when a program file is set, packs the program, a
 * manifest of its version, size and SHA-256, and detached signatures of both. handle() dispatches
 * on the operation name to checkVersion, downloadVersion, runtimeFiles or banners. Each of these
 * parses the JSON body and answers 200 with "Dados" or 400 with an "Erro" Obs text. Banner
 * pictures are drawn on demand and cached under m_mutex, and the logo and icon are drawn once;
 * takeUpdateArguments strips the update options from a command line.
 */
#include "UpdatesService.h"

#include "sync/PackedText.h"
#include "sync/WireFormat.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QSaveFile>

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <optional>

namespace quorvel::devserver {

using json = nlohmann::ordered_json;
using sync::fromStd;
using sync::packFile;
using sync::stringMember;
using sync::toStd;

namespace {

// The name matched, ignoring case, in the client's "Aplicativos" list, and the name under which
// the program and its ".sig" are sent.
const QString kProgramName = QStringLiteral("Vatur.exe");

// ordered_json keeps members in insertion order in the serialised reply.
UpdateReply reply(int status, const json &body)
{
    return UpdateReply{status, QByteArray::fromStdString(body.dump())};
}

// The refusal shape: status 400 with {"Erro":[{"Obs": text}]}.
UpdateReply refusal(const char *obs)
{
    return reply(400, json{{"Erro", json::array({json{{"Obs", obs}}})}});
}

// Parses without exceptions; malformed JSON or a top level that is not an object gives nullopt,
// which every caller turns into "parametros invalidos".
std::optional<json> parseObject(const QByteArray &body)
{
    json value = json::parse(body.toStdString(), nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    return value;
}

// Null when the member is missing or is not an array, so callers skip their loop without a further
// check.
const json *arrayMember(const json &object, const char *name)
{
    const auto it = object.find(name);
    return it != object.end() && it->is_array() ? &*it : nullptr;
}

// The "Versao" of the first "Aplicativos" entry named like kProgramName; empty when there is none,
// and offersUpdateTo never offers to an empty version.
QString clientVersion(const json &request)
{
    if (const json *apps = arrayMember(request, "Aplicativos")) {
        for (const json &app : *apps) {
            const auto name = stringMember(app, "Nome");
            if (name && name->compare(kProgramName, Qt::CaseInsensitive) == 0)
                return stringMember(app, "Versao").value_or(QString());
        }
    }
    return QString();
}

// Encodes into memory through QBuffer; a quality of -1 leaves the writer's default.
QByteArray encode(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// Turns backslashes into slashes and lowers the case, so "Logo\Logo.PNG" finds "logo/logo.png".
QString normalised(QString name)
{
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name.toLower();
}

} // namespace

// Takes the update options out of *arguments and keeps every other argument in its original order.
// On an error it returns false with *error set and leaves *arguments as it was.
bool takeUpdateArguments(QStringList *arguments, UpdateOptions *options, QString *error)
{
    QStringList rest;
    for (int i = 0; i < arguments->size(); ++i) {
        const QString &arg = arguments->at(i);
        // The value is the next argument unless it is missing or starts with "--"; ++i consumes it
        // so the loop does not see it again.
        auto value = [&](QString *target) {
            if (i + 1 >= arguments->size() || arguments->at(i + 1).startsWith(QLatin1String("--"))) {
                *error = arg + QStringLiteral(" needs a value");
                return false;
            }
            *target = arguments->at(++i);
            return true;
        };
        if (arg == QLatin1String("--update-file")) {
            if (!value(&options->programFile))
                return false;
        } else if (arg == QLatin1String("--update-version")) {
            if (!value(&options->programVersion))
                return false;
            // Every dot-separated part must parse as unsigned: "2.10.3" passes, while "2.x" and
            // "2..3" fail because a letter or an empty part fails toUInt.
            const QStringList parts = options->programVersion.split(QLatin1Char('.'));
            bool numbers = !parts.isEmpty();
            for (const QString &p : parts) {
                bool ok = false;
                p.toUInt(&ok);
                numbers = numbers && ok;
            }
            if (!numbers) {
                *error = QStringLiteral("--update-version: not a dotted version: ") + options->programVersion;
                return false;
            }
        } else if (arg == QLatin1String("--update-key-file")) {
            if (!value(&options->keyFile))
                return false;
        } else if (arg == QLatin1String("--update-logo")) {
            options->sendLogo = true;
        } else if (arg == QLatin1String("--no-update-logo")) {
            options->sendLogo = false;
        } else if (arg == QLatin1String("--update-logo-always")) {
            // Later flags override earlier ones only where they set something:
            // "--update-logo-always --no-update-logo" ends with sendLogo false and logoEveryTime
            // still true.
            options->sendLogo = true;
            options->logoEveryTime = true;
        } else if (arg == QLatin1String("--update-logo-changing")) {
            options->sendLogo = true;
            options->logoEveryTime = true;
            options->logoChanging = true;
        } else if (arg == QLatin1String("--update-bad-signature")) {
            options->wrongSignature = true;
        } else {
            rest << arg;
        }
    }
    // A file without a version, or a version without a file, is refused.
    if (options->programFile.isEmpty() != options->programVersion.isEmpty()) {
        *error = QStringLiteral("--update-file and --update-version go together");
        return false;
    }
    *arguments = rest;
    return true;
}

QString updateUsageText()
{
    return QStringLiteral(
        "  --update-file PATH --update-version VERSION\n"
        "                      offer PATH as program version VERSION to installations\n"
        "                      running an older one (PATH must report VERSION itself,\n"
        "                      or the installation updates again at each synchronisation)\n"
        "  --update-bad-signature\n"
        "                      sign the offered program with a key nobody trusts\n"
        "  --update-key-file PATH\n"
        "                      keep the signing key in PATH (created when missing); without\n"
        "                      it a new key is made at each start\n"
        "  --print-update-key  print the public key of the kept signing key and end\n"
        "  --update-logo       send a generated logo and icon to installations that miss\n"
        "                      them (they restart to show them); quorvel-devserver does\n"
        "                      this unless --no-update-logo is given\n"
        "  --no-update-logo    send no logo or icon\n"
        "  --update-logo-always\n"
        "                      send them at every file check, also when present\n"
        "  --update-logo-changing\n"
        "                      send them always, the logo different every time\n");
}

// Compares part by part as numbers, a missing part counting as 0: "1.2" equals "1.2.0" and "1.10"
// is above "1.9". A part that does not parse counts as 0. Returns -1, 0 or 1.
int compareVersions(const QString &a, const QString &b)
{
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    for (int i = 0; i < qMax(pa.size(), pb.size()); ++i) {
        const qulonglong x = i < pa.size() ? pa[i].trimmed().toULongLong() : 0;
        const qulonglong y = i < pb.size() ? pb[i].trimmed().toULongLong() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// Promotion ids are kept trimmed; an empty set lets banners accept every promotion id.
UpdatesService::UpdatesService(UpdateOptions options, QStringList promotionIds) : m_options(std::move(options))
{
    for (const QString &id : promotionIds)
        m_promotionIds.insert(id.trimmed());
}

// With an existing key file, the base64 secret key is read and the public key derived from it.
// Otherwise a new pair is made and, when keyFile is set, written through QSaveFile so that a
// failed write leaves no partial key file.
bool UpdatesService::loadOrCreateKeys(const QString &keyFile, QByteArray *publicKey, QByteArray *secretKey,
                                      QString *error)
{
    if (sodium_init() < 0) {
        *error = QStringLiteral("libsodium cannot start");
        return false;
    }
    if (!keyFile.isEmpty() && QFile::exists(keyFile)) {
        QFile f(keyFile);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = keyFile + QStringLiteral(": ") + f.errorString();
            return false;
        }
        // Strict base64 after trimming whitespace, and exactly crypto_sign_SECRETKEYBYTES bytes,
        // or the file is refused.
        const auto decoded = QByteArray::fromBase64Encoding(f.readAll().trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() != crypto_sign_SECRETKEYBYTES) {
            *error = keyFile + QStringLiteral(": not a signing key");
            return false;
        }
        *secretKey = decoded.decoded;
        publicKey->resize(crypto_sign_PUBLICKEYBYTES);
        // A libsodium Ed25519 secret key embeds its public key, so the file holds only the secret
        // one.
        crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char *>(publicKey->data()),
                                     reinterpret_cast<const unsigned char *>(secretKey->constData()));
        return true;
    }
    publicKey->resize(crypto_sign_PUBLICKEYBYTES);
    secretKey->resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey->data()),
                        reinterpret_cast<unsigned char *>(secretKey->data()));
    if (!keyFile.isEmpty()) {
        QSaveFile f(keyFile);
        if (!f.open(QIODevice::WriteOnly)) {
            *error = keyFile + QStringLiteral(": ") + f.errorString();
            return false;
        }
        // The permissions are set to owner read and write before the key is written.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        f.write(secretKey->toBase64() + '\n');
        if (!f.commit()) {
            *error = keyFile + QStringLiteral(": ") + f.errorString();
            return false;
        }
    }
    return true;
}

// Without a program file only the keys are prepared; m_packedProgram then stays empty and
// offersUpdateTo never offers an update.
bool UpdatesService::start(QString *error)
{
    if (!loadOrCreateKeys(m_options.keyFile, &m_publicKey, &m_secretKey, error))
        return false;
    if (!m_options.programFile.isEmpty()) {
        QFile f(m_options.programFile);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = m_options.programFile + QStringLiteral(": ") + f.errorString();
            return false;
        }
        const QByteArray program = f.readAll();
        QByteArray signingKey = m_secretKey;
        // A throwaway pair is made and its secret key signs instead; its public half is dropped,
        // so these signatures do not verify against m_publicKey.
        if (m_options.wrongSignature) {
            QByteArray otherPublic(crypto_sign_PUBLICKEYBYTES, 0);
            signingKey.resize(crypto_sign_SECRETKEYBYTES);
            crypto_sign_keypair(reinterpret_cast<unsigned char *>(otherPublic.data()),
                                reinterpret_cast<unsigned char *>(signingKey.data()));
        }
        auto sign = [&signingKey](const QByteArray &bytes) {
            QByteArray signature(crypto_sign_BYTES, 0);
            crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                                 reinterpret_cast<const unsigned char *>(bytes.constData()),
                                 static_cast<unsigned long long>(bytes.size()),
                                 reinterpret_cast<const unsigned char *>(signingKey.constData()));
            return signature;
        };
        // The manifest names the version and every file sent with it, with
        // its size and SHA-256; its signature covers all of that.
        const json manifest = json{
            {"Versao", toStd(m_options.programVersion)},
            {"Arquivos", json::array({json{{"Nome", toStd(kProgramName)},
                                           {"Tamanho", program.size()},
                                           {"Sha256", QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex().toStdString()}}})}};
        // These exact bytes are both signed and sent, so a client checks the signature against the
        // bytes it receives.
        const QByteArray manifestBytes = QByteArray::fromStdString(manifest.dump());
        // The four parts are packed once here and reused unchanged by every DownloadVersao answer
        // that offers the update.
        m_packedProgram = packFile(program);
        m_packedSignature = packFile(sign(program));
        m_packedManifest = packFile(manifestBytes);
        m_packedManifestSignature = packFile(sign(manifestBytes));
    }
    return true;
}

// The six names handle() knows; any other name reaching handle() gets "erro desconhecido".
bool UpdatesService::handles(const QString &operation)
{
    static const QStringList operations = {
        QStringLiteral("CheckVersao"),     QStringLiteral("DownloadVersao"),
        QStringLiteral("DownloadArquivos"), QStringLiteral("DownloadArquivosFirebird"),
        QStringLiteral("DownloadBanners"), QStringLiteral("DownloadBannersPromocionais")};
    return operations.contains(operation);
}

UpdateReply UpdatesService::handle(const QString &operation, const QByteArray &body)
{
    if (operation == QLatin1String("CheckVersao"))
        return checkVersion(body);
    if (operation == QLatin1String("DownloadVersao"))
        return downloadVersion(body);
    if (operation == QLatin1String("DownloadArquivos"))
        return runtimeFiles(body);
    // Checks only that the body is a JSON object and answers an empty list.
    if (operation == QLatin1String("DownloadArquivosFirebird")) {
        if (!parseObject(body))
            return refusal("parametros invalidos");
        return reply(200, json{{"Dados", json::array()}});
    }
    if (operation == QLatin1String("DownloadBanners"))
        return banners(body, false);
    if (operation == QLatin1String("DownloadBannersPromocionais"))
        return banners(body, true);
    return refusal("erro desconhecido");
}

// Offers only when a program was loaded, the client named a version, and the offered one is
// strictly newer: "2.1" is offered to "2.0.9" but not to "2.1.0".
bool UpdatesService::offersUpdateTo(const QString &version) const
{
    return !m_packedProgram.isEmpty() && !version.isEmpty() && compareVersions(m_options.programVersion, version) > 0;
}

UpdateReply UpdatesService::checkVersion(const QByteArray &body) const
{
    const auto request = parseObject(body);
    if (!request)
        return refusal("parametros invalidos");
    const bool update = offersUpdateTo(clientVersion(*request));
    json element{{"Nome", toStd(kProgramName)}, {"Atualizar", update ? "S" : "N"}};
    // The offered version, for installations that leave program updates to
    // their package manager and only name it.
    if (update)
        element["Versao"] = toStd(m_options.programVersion);
    return reply(200, json{{"Dados", json::array({element})}});
}

UpdateReply UpdatesService::downloadVersion(const QByteArray &body) const
{
    const auto request = parseObject(body);
    if (!request)
        return refusal("parametros invalidos");
    json data = json::array();
    // Sends the program, its signature, the manifest and the manifest's signature; otherwise a
    // single entry whose content is the word "Atualizado" in place of base64.
    if (offersUpdateTo(clientVersion(*request))) {
        data.push_back(json{{"Nome", toStd(kProgramName)}, {"ArquivoBase64", toStd(m_packedProgram)}});
        data.push_back(json{{"Nome", toStd(kProgramName + QStringLiteral(".sig"))}, {"ArquivoBase64", toStd(m_packedSignature)}});
        data.push_back(json{{"Nome", "Vatur.manifest"}, {"ArquivoBase64", toStd(m_packedManifest)}});
        data.push_back(json{{"Nome", "Vatur.manifest.sig"}, {"ArquivoBase64", toStd(m_packedManifestSignature)}});
    } else {
        data.push_back(json{{"Nome", toStd(kProgramName)}, {"ArquivoBase64", "Atualizado"}});
    }
    return reply(200, json{{"Dados", data}});
}

UpdateReply UpdatesService::runtimeFiles(const QByteArray &body) const
{
    const auto request = parseObject(body);
    if (!request)
        return refusal("parametros invalidos");
    // Drawn once on the first call and shared by all later calls, keyed by the normalised name.
    static const QHash<QString, QByteArray> files = {{QStringLiteral("logo/logo.png"), drawLogo()},
                                                     {QStringLiteral("logo/icone.ico"), drawIcon()}};
    json data = json::array();
    if (const json *list = arrayMember(*request, "Arquivos")) {
        for (const json &entry : *list) {
            const auto name = stringMember(entry, "NomeArquivo");
            if (!name || name->isEmpty())
                continue;
            // Only "S" counts as present; a missing or other value means the client lacks the
            // file.
            const bool exists = stringMember(entry, "Existe").value_or(QString()) == QLatin1String("S");
            const auto file = files.constFind(normalised(*name));
            // Sent only when logos are enabled, the name is one of the two known files, and the
            // client lacks it or logoEveryTime is set; every other entry is answered "Ok".
            const bool send = m_options.sendLogo && (!exists || m_options.logoEveryTime) && file != files.constEnd();
            QByteArray bytes = send ? *file : QByteArray();
            // Bytes after the picture's end: a different file, the same picture.
            if (send && m_options.logoChanging && file.key() == QLatin1String("logo/logo.png"))
                bytes += QByteArray::number(++m_logoAnswers);
            const QString content = send ? packFile(bytes) : QStringLiteral("Ok");
            data.push_back(json{{"NomeArquivo", toStd(*name)}, {"Conteudo", toStd(content)}});
        }
    }
    return reply(200, json{{"Dados", data}});
}

// Cached per promotion id under m_mutex; the palette variant is the id's hash modulo 7 plus 3, so
// it ranges from 3 to 9.
QByteArray UpdatesService::promotionalPicture(const QString &promotionId)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_promotional.find(promotionId);
    if (it == m_promotional.end())
        it = m_promotional.insert(promotionId, drawBanner(promotionId, int(qHash(promotionId) % 7) + 3));
    return *it;
}

// The variant is the name's position in generalBannerNames (0, 1 or 2).
QByteArray UpdatesService::generalPicture(const QString &name)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_general.find(name);
    if (it == m_general.end())
        it = m_general.insert(name, drawBanner(name, int(generalBannerNames().indexOf(name))));
    return *it;
}

// Synchronises a banner folder. "Deletar" lists held images that are not wanted and "Arquivos"
// carries wanted images that are not held, both in one "Dados" element.
UpdateReply UpdatesService::banners(const QByteArray &body, bool promotional)
{
    const auto request = parseObject(body);
    if (!request)
        return refusal("parametros invalidos");

    // What the folder should hold, by name.
    QStringList wanted;
    if (promotional) {
        if (const json *list = arrayMember(*request, "Promocoes")) {
            for (const json &entry : *list) {
                // TabelaId may be a string, which is trimmed, or an integer; entries that are not
                // objects, and other types, are skipped.
                const auto it = entry.is_object() ? entry.find("TabelaId") : entry.end();
                if (!entry.is_object() || it == entry.end())
                    continue;
                const QString id = it->is_string() ? fromStd(it->get<std::string>()).trimmed()
                                   : it->is_number_integer() ? QString::number(it->get<qint64>())
                                                             : QString();
                // When promotion ids were given at construction, only those count; with none given
                // every id counts.
                if (id.isEmpty() || (!m_promotionIds.isEmpty() && !m_promotionIds.contains(id)))
                    continue;
                const QString name = promotionalBannerName(id);
                // Duplicates are dropped and at most six promotional banners are kept, in request
                // order.
                if (!wanted.contains(name) && wanted.size() < 6)
                    wanted << name;
            }
        }
    } else {
        wanted = generalBannerNames();
    }

    QSet<QString> held;
    json deletions = json::array();
    if (const json *images = arrayMember(*request, "Imagens")) {
        for (const json &image : *images) {
            const auto name = stringMember(image, "Nome");
            if (!name)
                continue;
            // Every reported name counts as held, so a wanted image the client already has is not
            // sent again.
            held.insert(*name);
            if (!wanted.contains(*name))
                deletions.push_back(json{{"Nome", toStd(*name)}});
        }
    }
    json files = json::array();
    for (const QString &name : wanted) {
        if (held.contains(name))
            continue;
        // The promotion id is read back from "<id>-promo.jpg" as the text before the first '-'.
        const QByteArray picture = promotional ? promotionalPicture(name.section(QLatin1Char('-'), 0, 0))
                                               : generalPicture(name);
        files.push_back(json{{"Nome", toStd(name)}, {"ArquivoBase64", toStd(packFile(picture))}});
    }
    return reply(200, json{{"Dados", json::array({json{{"Deletar", deletions}, {"Arquivos", files}}})}});
}

// Fixed names; their order sets each banner's variant in generalPicture.
QStringList UpdatesService::generalBannerNames()
{
    // "promocoes" stands for the promotions window on the home slider.
    return {QStringLiteral("banner-1.jpg"), QStringLiteral("banner-2.jpg"), QStringLiteral("promocoes.jpg")};
}

QString UpdatesService::promotionalBannerName(const QString &promotionId)
{
    return promotionId + QStringLiteral("-promo.jpg");
}

// A 960×300 JPEG at quality 85: a diagonal gradient of the palette colour at |variant| mod 10
// (variant 12 gives palette[2]), then discs and a band placed from the name's hash.
QByteArray UpdatesService::drawBanner(const QString &name, int variant)
{
    static const QColor palette[] = {QColor(0x1f, 0x6f, 0xb2), QColor(0x2e, 0x9e, 0x5b), QColor(0xd9, 0x82, 0x1e),
                                     QColor(0xb0, 0x2e, 0x4c), QColor(0x6a, 0x4c, 0x9c), QColor(0x1a, 0x8c, 0x8c),
                                     QColor(0x8c, 0x6d, 0x1a), QColor(0x3b, 0x5b, 0xa8), QColor(0xa8, 0x3b, 0x8f),
                                     QColor(0x4f, 0x7a, 0x28)};
    const QColor base = palette[qAbs(variant) % 10];
    QImage image(960, 300, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, image.width(), image.height());
    gradient.setColorAt(0, base.lighter(150));
    gradient.setColorAt(1, base.darker(160));
    p.fillRect(image.rect(), gradient);
    // A few discs and a band, placed from the name so each picture differs.
    const size_t seed = qHash(name);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
        // Each disc reads shifted bits of the seed: x comes from shifts of 0 to 20 bits, modulo
        // 900. The radius runs from 30 to 99, and the centres' y values are 60, 107, 154, 201 and
        // 248.
        const int x = int((seed >> (i * 5)) % 900);
        const int r = 30 + int((seed >> (i * 3)) % 70);
        QColor disc = i % 2 ? QColor(Qt::white) : base.lighter(190);
        disc.setAlpha(70 + 25 * i);
        p.setBrush(disc);
        p.drawEllipse(QPoint(x + 30, 60 + (i * 47) % 200), r, r);
    }
    QColor band(Qt::white);
    band.setAlpha(150);
    p.setBrush(band);
    p.drawRoundedRect(QRect(40, 200, 520, 60), 14, 14);
    p.setBrush(base.darker(130));
    // The inner bar's width, 80 to 379 pixels, also comes from the seed.
    p.drawRoundedRect(QRect(60, 215, 80 + int(seed % 300), 30), 8, 8);
    p.end();
    return encode(image, "jpg", 85);
}

// A 240×80 transparent PNG: a blue rounded square with a white cross beside a green bar. It has no
// varying input, so its bytes are the same on every call.
QByteArray UpdatesService::drawLogo()
{
    QImage image(240, 80, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x6f, 0xb2));
    p.drawRoundedRect(QRect(4, 8, 64, 64), 12, 12);
    p.setBrush(Qt::white);
    p.drawRect(QRect(30, 18, 12, 44));
    p.drawRect(QRect(14, 34, 44, 12));
    p.setBrush(QColor(0x2e, 0x9e, 0x5b));
    p.drawRoundedRect(QRect(80, 28, 150, 24), 8, 8);
    p.end();
    return encode(image, "png");
}

// A 32×32 ICO with the same blue square and white cross as the logo.
QByteArray UpdatesService::drawIcon()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x6f, 0xb2));
    p.drawRoundedRect(QRect(0, 0, 32, 32), 6, 6);
    p.setBrush(Qt::white);
    p.drawRect(QRect(13, 5, 6, 22));
    p.drawRect(QRect(5, 13, 22, 6));
    p.end();
    return encode(image, "ico");
}

} // namespace quorvel::devserver
