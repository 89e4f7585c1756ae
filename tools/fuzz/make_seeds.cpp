// Writes starting corpora for the fuzz targets into <folder>/order_file and
// <folder>/workbook, from the same small files the tests use.

#include "FuzzZip.h"
#include "WorkbookFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

using namespace quorvel;

static void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    root.mkpath(QStringLiteral("order_file"));
    root.mkpath(QStringLiteral("workbook"));

    write(root.filePath(QStringLiteral("order_file/standard.txt")),
          "112.345.678/0001-900000001234ENTREGAR CEDO\r\n"
          "27891000100103  0000000012\r\n"
          "27891000100110  00000002,5\r\n"
          "3\r\n");
    write(root.filePath(QStringLiteral("order_file/vetorfarma.txt")),
          "000101101                       0000551000000007\r\n"
          "000202      123                 0006\r\n"
          "000303\r\n");
    write(root.filePath(QStringLiteral("order_file/santacruz.txt")),
          "1004567000000000123                                  1\r\n"
          "20000000000012300010\r\n"
          "3\r\n");

    const QList<test::XlsxCell> cells{{QStringLiteral("A1"), QStringLiteral("s"), QStringLiteral("0")},
                                      {QStringLiteral("B1"), QStringLiteral("inlineStr"), QStringLiteral("Qtd")},
                                      {QStringLiteral("A2"), QString(), QStringLiteral("7.891234567890E+12")},
                                      {QStringLiteral("B2"), QStringLiteral("b"), QStringLiteral("1")}};
    const auto parts = test::xlsxParts(test::sheetXml(cells, QStringLiteral("B40"),
                                                      QStringLiteral("<pane ySplit=\"1\" activePane=\"bottomLeft\" state=\"frozen\"/>"
                                                                     "<selection pane=\"bottomLeft\" activeCell=\"A3\"/>")),
                                       {QStringLiteral("C\u00f3digo_x000D_")});
    QTemporaryDir temp;
    const QString zipPath = temp.filePath(QStringLiteral("book.xlsx"));
    test::writeZip(zipPath, parts);
    write(root.filePath(QStringLiteral("workbook/raw.xlsx")), QByteArray(1, '\0') + test::readAll(zipPath));

    QByteArray structured(1, '\1');
    bool first = true;
    for (const QByteArray &name : fuzz::xlsxPartNames()) {
        if (!first)
            structured += fuzz::partSeparator();
        first = false;
        structured += parts.value(QString::fromLatin1(name));
    }
    write(root.filePath(QStringLiteral("workbook/parts.txt")), structured);

    const QByteArray xls = test::compoundFile(test::biffWorkbook(
        {{0, 0, true, QStringLiteral("C\u00f3digo"), 0}, {1, 0, false, QString(), 7891234567890.0}, {1, 1, false, QString(), 2.5}}, 39, true));
    write(root.filePath(QStringLiteral("workbook/book.xls")), QByteArray(1, '\2') + xls);
    return 0;
}
