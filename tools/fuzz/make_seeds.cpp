// Writes starting corpora for the fuzz targets into <folder>/<target without
// fuzz_>, from the same small files the tests use and the usual forms of
// what the distributor's server sends. The replay tests read them too.

#include "FuzzZip.h"
#include "WorkbookFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstdio>

using namespace quorvel;

// Cleared by any failed write; main keeps writing the other seeds and only reports the failure in
// its exit status.
static bool written = true;

// A short write counts as a failure, just as a failed open does, and the path goes to stderr.
static void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        written = false;
    }
}

// "Compac": the text's UTF-8 bytes as a zlib stream, in base64.
static QByteArray packed(const QByteArray &text)
{
    // compressBound gives the worst-case size; compress2 then lowers size to the real length,
    // which the resize below keeps. On a zlib error the result is an empty array.
    uLongf size = compressBound(uLong(text.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(text.constData()), uLong(text.size()),
                  Z_DEFAULT_COMPRESSION)
        != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out.toBase64();
}

// Dataset texts in the forms the server writes, and the variations the
// readers accept.
static QList<std::pair<const char *, QByteArray>> datasets()
{
    // %1 appears twice, so the name fills both fieldName and displayLabel; key and size go in as
    // bare JSON literals, not strings.
    const QByteArray field = R"({"fieldName":"%1","fieldclass":"%2","alignment":"taLeftJustify","displayLabel":"%1",)"
                             R"("dataType":"%3","size":%4,"precision":0,"key":%5,"required":false,"visible":true,)"
                             R"("readOnly":false,"autoGenerateValue":"arNone"})";
    auto def = [&](const char *name, const char *cls, const char *type, int size, bool key) {
        return QString::fromLatin1(field)
            .arg(QLatin1String(name), QLatin1String(cls), QLatin1String(type), QString::number(size),
                 key ? QStringLiteral("true") : QStringLiteral("false"))
            .toLatin1();
    };
    // Nine fields, one for each field class the readers handle: string, integer, float, date,
    // timestamp, boolean, memo, time and blob.
    const QByteArray structure = "[" + def("PRODUTO_ID", "TStringField", "ftString", 10, true) + ","
        + def("QUANTIDADE", "TIntegerField", "ftInteger", 0, false) + "," + def("PRECO", "TFloatField", "ftFloat", 0, false) + ","
        + def("VALIDADE", "TDateField", "ftDate", 0, false) + "," + def("ALTERADO", "TSQLTimeStampField", "ftTimeStamp", 0, false)
        + "," + def("ATIVO", "TBooleanField", "ftBoolean", 0, false) + "," + def("NOME", "TMemoField", "ftMemo", 0, false) + ","
        + def("HORA", "TTimeField", "ftTime", 0, false) + "," + def("FOTO", "TBlobField", "ftBlob", 0, false) + "]";
    const QByteArray usual = R"({"Tabela":"PRODUTOS","Structure":)" + structure
        + R"(,"Dados":[{"PRODUTO_ID":"0000001","QUANTIDADE":"40","PRECO":"12.5","VALIDADE":"31/12/2026",)"
          R"("ALTERADO":"01/02/2026 08:09:10","ATIVO":"true","NOME":"Dipirona 500 mg","HORA":"23:59:59","FOTO":"AAEC"},)"
          R"({"PRODUTO_ID":"0000002","QUANTIDADE":null,"PRECO":"-0.25","VALIDADE":null,"ALTERADO":null,"ATIVO":"false",)"
          R"("NOME":"Acentua\u00e7\u00e3o \"citada\" \\ barra","HORA":null,"FOTO":null}],"Index":"PRODUTO_ID"})";
    // Index comes first and an unknown nested key is present. There is a lower-case key, numbers
    // and a boolean that are not quoted, an empty row, a repeated key and a comma decimal.
    const QByteArray odd = R"({"Index":"PRODUTO_ID;QUANTIDADE","Extra":{"a":[1,{}]},"Tabela":"ESTOQUE","Structure":)" + structure
        + R"(,"Dados":[{"NOME":"x","produto_id":"7","QUANTIDADE":3,"PRECO":1.5,"ATIVO":true},{},)"
          R"({"PRODUTO_ID":"8","PRODUTO_ID":"9","PRECO":"1,5"}]})";
    // Keys come in another order, one key appears again in another case, and the later rows leave
    // fields out.
    const QByteArray shuffled = R"({"Tabela":"PRODUTOS","Structure":)" + structure
        + R"(,"Dados":[{"NOME":"x \"y\"","PRODUTO_ID":"3","QUANTIDADE":"7"},{"PRECO":"1.5","preco":"2.25","PRODUTO_ID":"4"},)"
          R"({"PRODUTO_ID":"5"}],"Index":"PRODUTO_ID"})";
    const QByteArray empty = R"({"Tabela":"PARAMETROS","Structure":)" + structure + R"(,"Dados":[],"Index":"PRODUTO_ID"})";
    // The first entry, "usual", is also the one packed into the table answer below.
    return {{"usual", usual}, {"shuffled", shuffled}, {"odd", odd}, {"empty", empty}};
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    // The folders are made before any write, since write only opens files and fails if the folder
    // is missing.
    for (const char *target : {"order_file", "workbook", "server_input", "dataset_scan"})
        root.mkpath(QString::fromLatin1(target));

    // The scanner reads dataset texts; the server input target takes its
    // reader from the first byte (see ServerInput.h).
    for (const auto &[name, text] : datasets()) {
        write(root.filePath(QStringLiteral("dataset_scan/%1.json").arg(QLatin1String(name))), text);
        // The leading byte chooses the reader: 1 takes the dataset text as it is, and 0 takes the
        // base64 zlib form made by packed.
        write(root.filePath(QStringLiteral("server_input/dataset-%1").arg(QLatin1String(name))), QByteArray(1, '\1') + text);
        write(root.filePath(QStringLiteral("server_input/packed-%1").arg(QLatin1String(name))), QByteArray(1, '\0') + packed(text));
    }
    // Byte 2 is a server answer whose Compac field carries the packed "usual" dataset.
    write(root.filePath(QStringLiteral("server_input/answer-tables")),
          QByteArray(1, '\2') + R"({"Dados":[{"Tabela":"PRODUTOS","UsuarioId":"0000000001","Atualizacao":"01/02/2026 08:09:10","Compac":")"
              + packed(datasets().first().second) + R"("}],"token":"abc","Erro":""})");
    write(root.filePath(QStringLiteral("server_input/answer-returns")),
          QByteArray(1, '\2')
              + R"({"Retornos":[{"PedidoId":"1","Status":"F","PedidoDistribuidora":"991","NumeroNota":"","TotalLiquido":"4.50",)"
                R"("Itens":[{"ProdutoId":"0000001","Quantidade":"3","Desconto":"0","PrecoLiquido":"1.50"}]}],)"
                R"("Dados":[{"PedidoId":"00001"}],"conexoes":[{"interno":"MTI3fDB8MHwxfDgwODA=","externo":"x"}]})");
    write(root.filePath(QStringLiteral("server_input/address")), QByteArray(1, '\3') + "MTI3fDB8MHwxfDgwODA=");
    write(root.filePath(QStringLiteral("server_input/file")), QByteArray(1, '\4') + packed("PNG bytes"));
    write(root.filePath(QStringLiteral("server_input/numbers")), QByteArray(1, '\5') + "-1234.50");

    // Each order file uses CRLF line ends. Its spacing and digit runs are kept exactly, because
    // they are the content the parser reads.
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

    // Covers a shared-string index, an inline string, a number in exponent form with no type, and
    // a SpreadsheetML boolean.
    const QList<test::XlsxCell> cells{{QStringLiteral("A1"), QStringLiteral("s"), QStringLiteral("0")},
                                      {QStringLiteral("B1"), QStringLiteral("inlineStr"), QStringLiteral("Qtd")},
                                      {QStringLiteral("A2"), QString(), QStringLiteral("7.891234567890E+12")},
                                      {QStringLiteral("B2"), QStringLiteral("b"), QStringLiteral("1")}};
    // The dimension B40 and the frozen pane with active cell A3 give the active-row reading
    // something to find. The shared string holds _x000D_, the SpreadsheetML escape for a carriage
    // return.
    const auto parts = test::xlsxParts(test::sheetXml(cells, QStringLiteral("B40"),
                                                      QStringLiteral("<pane ySplit=\"1\" activePane=\"bottomLeft\" state=\"frozen\"/>"
                                                                     "<selection pane=\"bottomLeft\" activeCell=\"A3\"/>")),
                                       {QStringLiteral("C\u00f3digo_x000D_")});
    // The archive is built in a temporary folder that is removed when temp goes out of scope, and
    // it is read back before that happens.
    QTemporaryDir temp;
    const QString zipPath = temp.filePath(QStringLiteral("book.xlsx"));
    test::writeZip(zipPath, parts);
    // Byte 0 makes fuzz_workbook take the rest as a finished archive (data[0] % 3 == 0).
    write(root.filePath(QStringLiteral("workbook/raw.xlsx")), QByteArray(1, '\0') + test::readAll(zipPath));

    // Byte 1 selects the split form. The parts must be joined in xlsxPartNames order, the same
    // order fuzz_workbook uses to split them. A name missing from parts adds an empty part.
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
    // Byte 2 sends the compound file to the .xls path.
    write(root.filePath(QStringLiteral("workbook/book.xls")), QByteArray(1, '\2') + xls);
    // Returns 1 if any seed could not be written, and 0 otherwise.
    return written ? 0 : 1;
}
