// The inputs the fuzz target of what the server sends once crashed on (or
// that stand for the attacks it was run against), replayed in the normal
// build: every one is read without a crash, and the hostile ones are
// refused with a reason.
#include "fuzz/ServerInput.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace quorvel;

namespace {

QByteArray regression(const QString &name)
{
    QFile file(QStringLiteral(QUORVEL_SOURCE_DIR "/tools/fuzz/regressions/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestServerInputs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyKeptInputIsRead()
    {
        const QDir folder(QStringLiteral(QUORVEL_SOURCE_DIR "/tools/fuzz/regressions"));
        const QStringList names = folder.entryList({QStringLiteral("server_input-*")}, QDir::Files);
        QVERIFY(names.size() >= 6);
        for (const QString &name : names) {
            const QByteArray input = regression(name);
            QVERIFY2(!input.isEmpty(), qPrintable(name));
            fuzz::feedServerInput(input);
        }
    }

    // A "Compac" of 87 KB that unpacks to 64 MiB: refused once the output
    // passes a hundred times the compressed size.
    void compressionBombIsRefused()
    {
        const QByteArray input = regression(QStringLiteral("server_input-compression-bomb"));
        QVERIFY(!input.isEmpty());
        QString error;
        QVERIFY(!sync::UnpackUtf8(QString::fromLatin1(input.mid(1)), &error));
        QVERIFY2(error.contains(QStringLiteral("passa de")), qPrintable(error));
        // A large table of the usual kind (about 9 MB, a few times its
        // compressed size) unpacks.
        QByteArray rows;
        for (int i = 0; i < 200000; ++i)
            rows += "{\"PRODUTO_ID\":\"" + QByteArray::number(1000000 + i * 7919 % 8999999) + "\",\"QUANTIDADE\":\""
                + QByteArray::number(i * 31 % 977) + "\"},";
        const auto back = sync::UnpackUtf8(sync::PackText(QString::fromLatin1(rows)));
        QVERIFY(back);
        QCOMPARE(back->size(), rows.size());
    }

    // Nesting deeper than any dataset or answer has is refused before a
    // value is built from it.
    void deepNestingIsRefused()
    {
        const QByteArray dataset = regression(QStringLiteral("server_input-deep-field-name"));
        QVERIFY(!dataset.isEmpty());
        QString error;
        QVERIFY(!sync::parseDatasetUtf8(dataset.mid(1), &error));
        QVERIFY2(error.contains(QStringLiteral("níveis")), qPrintable(error));
        const QByteArray answer = regression(QStringLiteral("server_input-deep-answer"));
        QVERIFY(!answer.isEmpty());
        QVERIFY(sync::parseAnswerBody(answer.mid(1)).empty());
        QCOMPARE(sync::jsonNestingDepth("{\"a\":[1,{\"b\":\"[[[[\\\"\"}],\"c\":{}}"), 3);
        // Brackets inside strings never count, whatever the backslashes
        // before a quote; an unclosed string ends the count.
        const QList<QPair<const char *, int>> depths{
            {"{\"a\":\"x\\\\\"}[[[", 3},      // an escaped backslash, then the closing quote
            {"{\"a\":\"x\\\"[{\"}]", 1},      // an escaped quote keeps the string open
            {"{\"a\":\"x\\\\\\\"[[[\"}]", 1}, // three backslashes: the quote is escaped
            {"[\"\", [\"\"], {\"\":[]}]", 3},
            {"[[\"unclosed [[[", 2},
        };
        for (const auto &[text, depth] : depths)
            QVERIFY2(sync::jsonNestingDepth(text) == depth, text);
    }

    // A date part of many digits (the fuzzer's first finding: the part's
    // value overflowed while its digits were read) is refused.
    void longDateDigitsAreRefused()
    {
        QVERIFY(!regression(QStringLiteral("server_input-long-date-digits")).isEmpty());
        QVERIFY(!sync::parseDateText("5555555555555555555555/01/2026"));
        QVERIFY(!sync::parseDateText("01/01/55555555555555555555"));
        QCOMPARE(sync::parseDateText("01/02/2026").value_or(QDate()), QDate(2026, 2, 1));
    }

    // Sizes beyond int's range in a field definition are no sizes.
    void hugeFieldSizesAreIgnored()
    {
        const QByteArray input = regression(QStringLiteral("server_input-huge-size"));
        const auto dataset = sync::parseDatasetUtf8(input.mid(1));
        QVERIFY(dataset);
        QCOMPARE(dataset->fields.at(0).size, 0);
        QCOMPARE(dataset->fields.at(0).precision, 0);
    }
};

QTEST_GUILESS_MAIN(TestServerInputs)
#include "test_server_inputs.moc"
