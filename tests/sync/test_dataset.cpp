/*
 * Tests the Dataset text form. Values are written, packed and read back with their types, and the
 * written JSON is checked for member order and value texts. The one-pass scanner and row reader
 * are checked against the full parser. Column descriptions from the schema, the class
 * compatibility table, refused and leniently read inputs, invalid UTF-8, the shape count, key
 * columns and the normalising of local database values are covered too. Most tests start from
 * sampleDataset, whose three rows are full, empty or zero, and almost all NULL.
 */
#include "base/Money.h"
#include "db/Schema.h"
#include "sync/Dataset.h"
#include "sync/PackedText.h"

#include <QtTest>

using namespace quorvel;
using namespace quorvel::sync;
using json = nlohmann::ordered_json;

namespace {

Dataset sampleDataset()
{
    Dataset ds;
    ds.table = QStringLiteral("AMOSTRA");
    // The described columns cover text, whole and decimal NUMERIC, date and timestamp; the NUMERIC
    // sizes pick the integer or float class.
    ds.fields << describeColumn(QStringLiteral("PRODUTO_ID"), QStringLiteral("VARCHAR"), QStringLiteral("(10)"))
              << describeColumn(QStringLiteral("TABELA_ID"), QStringLiteral("VARCHAR"), QStringLiteral("(10)"))
              << describeColumn(QStringLiteral("NOME"), QStringLiteral("VARCHAR"), QStringLiteral("(100)"))
              << describeColumn(QStringLiteral("QUANTIDADE"), QStringLiteral("NUMERIC"), QStringLiteral("(10)"))
              << describeColumn(QStringLiteral("PRECO"), QStringLiteral("NUMERIC"), QStringLiteral("(15,3)"))
              << describeColumn(QStringLiteral("DATA_FINAL"), QStringLiteral("DATE"))
              << describeColumn(QStringLiteral("MOMENTO"), QStringLiteral("TIMESTAMP"));
    // The boolean column is built by hand with its class, data type and name.
    FieldDef flag;
    flag.fieldName = QStringLiteral("ATIVO");
    flag.fieldClass = QStringLiteral("TBooleanField");
    flag.dataType = QStringLiteral("ftBoolean");
    ds.fields << flag;
    // Two key columns separated by a semicolon, the form keyColumns splits.
    ds.index = QStringLiteral("PRODUTO_ID;TABELA_ID");
    // Row 0 fills every column: text with an apostrophe, accents and a dash, a negative quantity,
    // a Money price, a date, a timestamp and true.
    ds.rows << QVariantList{QStringLiteral("123"), QStringLiteral("T1"), QStringLiteral("Dipirona d'água 500mg — ação"),
                            qlonglong(-3), QVariant::fromValue(Money::fromText(QStringLiteral("12.5"))), QDate(2026, 12, 4),
                            QDateTime(QDate(2026, 12, 14), QTime(8, 5, 9)), true};
    // Row 1 holds an empty text, a zero, a three-decimal Money and NULL date and time.
    ds.rows << QVariantList{QStringLiteral("124"), QStringLiteral("T1"), QStringLiteral(""), qlonglong(0),
                            QVariant::fromValue(Money::fromText(QStringLiteral("0.125"))), QVariant(), QVariant(), false};
    // Row 2 sets only the two key columns, so NULL is tried for every other kind.
    ds.rows << QVariantList{QStringLiteral("125"), QStringLiteral("T2"), QVariant(), QVariant(), QVariant(), QVariant(),
                            QVariant(), QVariant()};
    return ds;
}

QString datasetText(const char *structureClass, const char *value)
{
    // Builds a one-column dataset with the given class whose only cell is `value` inserted
    // verbatim as JSON, so a string value must bring its own quotes.
    return QStringLiteral(R"({"Tabela":"T","Structure":[{"fieldName":"C","fieldclass":"%1","alignment":"taLeftJustify",)"
                          R"("displayLabel":"C","dataType":"","size":10,"precision":0,"key":false,"required":false,)"
                          R"("visible":true,"readOnly":false,"autoGenerateValue":"arNone"}],"Dados":[{"C":%2}],"Index":"C"})")
        .arg(QLatin1String(structureClass), QLatin1String(value));
}

// Keeps what a scan hands over: each row's offset and its cells.
struct RecordingSink : DatasetRowSink
{
    // Filled by structure, once per scan.
    QStringList columns;
    // Each row's offset in the text, later handed to readDatasetRow.
    std::vector<qsizetype> offsets;
    // Cells are keyed by column index, so a member repeated in a row overwrites the earlier one.
    QList<QMap<int, QString>> rows; // a NULL as a null QString

    bool structure(const Dataset &head) override
    {
        columns = head.columnNames();
        // Returning true lets the scan go on to the rows.
        return true;
    }
    void beginRow(qsizetype offset) override
    {
        offsets.push_back(offset);
        rows.append(QMap<int, QString>());
    }
    bool cell(int column, std::optional<std::string_view> text) override
    {
        // Present text is copied from its UTF-8 bytes; an absent optional is stored as a null
        // QString.
        rows.last()[column] = text ? QString::fromUtf8(text->data(), qsizetype(text->size())) : QString();
        return true;
    }
    void endRow() override {}
};

} // namespace

class TestDataset : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTripKeepsTypedValues()
    {
        const Dataset ds = sampleDataset();
        const QString text = writeDataset(ds);
        // Through the packed form as it travels in "Compac".
        const auto unpacked = UnpackText(PackText(text));
        QVERIFY(unpacked);
        QString error;
        // The error text is printed when the reading fails.
        const auto back = parseDataset(*unpacked, &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(back->table, ds.table);
        QCOMPARE(back->index, ds.index);
        QCOMPARE(back->columnNames(), ds.columnNames());
        QCOMPARE(back->rows.size(), ds.rows.size());
        for (qsizetype r = 0; r < ds.rows.size(); ++r)
            for (qsizetype c = 0; c < ds.fields.size(); ++c) {
                const QVariant &expected = ds.rows[r][c];
                const QVariant &actual = back->rows[r][c];
                // NULL-ness is compared first; only values that are not NULL are compared further,
                // and Money through value<Money>().
                QCOMPARE(actual.isNull(), expected.isNull());
                if (expected.userType() == qMetaTypeId<Money>())
                    QCOMPARE(actual.value<Money>(), expected.value<Money>());
                else if (!expected.isNull())
                    QCOMPARE(actual, expected);
            }
        // An empty text is not NULL.
        QCOMPARE(back->rows[1][2].typeId(), QMetaType::QString);
        QVERIFY(!back->rows[1][2].isNull());
        QVERIFY(back->rows[2][2].isNull());
        // Field class, size and precision survive the round trip too.
        for (int i = 0; i < back->fields.size(); ++i) {
            QCOMPARE(back->fields[i].fieldClass, ds.fields[i].fieldClass);
            QCOMPARE(back->fields[i].size, ds.fields[i].size);
            QCOMPARE(back->fields[i].precision, ds.fields[i].precision);
        }
    }

    // The text itself: member order, every value a string in the agreed
    // form, NULL as null.
    void writtenForm()
    {
        const json written = json::parse(writeDataset(sampleDataset()).toStdString());
        std::vector<std::string> top;
        for (auto it = written.begin(); it != written.end(); ++it)
            top.push_back(it.key());
        // The top-level member order is fixed, as are the twelve members of each field definition.
        QCOMPARE(top, (std::vector<std::string>{"Tabela", "Structure", "Dados", "Index"}));
        std::vector<std::string> members;
        for (auto it = written["Structure"][0].begin(); it != written["Structure"][0].end(); ++it)
            members.push_back(it.key());
        QCOMPARE(members, (std::vector<std::string>{"fieldName", "fieldclass", "alignment", "displayLabel", "dataType", "size",
                                                    "precision", "key", "required", "visible", "readOnly", "autoGenerateValue"}));
        const json &row = written["Dados"][0];
        QCOMPARE(row["NOME"].get<std::string>(), std::string("Dipirona d'água 500mg — ação"));
        // Whole numbers are written plainly, and Money in its shortest form: "12.5" although the
        // column has three decimals, "0.125" with all three.
        QCOMPARE(row["QUANTIDADE"].get<std::string>(), std::string("-3"));
        QCOMPARE(row["PRECO"].get<std::string>(), std::string("12.5"));
        // Dates are written as day/month/year, timestamps add hours, minutes and seconds, and
        // booleans are "true" or "false".
        QCOMPARE(row["DATA_FINAL"].get<std::string>(), std::string("04/12/2026"));
        QCOMPARE(row["MOMENTO"].get<std::string>(), std::string("14/12/2026 08:05:09"));
        QCOMPARE(row["ATIVO"].get<std::string>(), std::string("true"));
        QCOMPARE(written["Dados"][1]["PRECO"].get<std::string>(), std::string("0.125"));
        // An empty text stays "" while a NULL is written as JSON null.
        QCOMPARE(written["Dados"][1]["NOME"].get<std::string>(), std::string(""));
        QVERIFY(written["Dados"][2]["NOME"].is_null());
        QVERIFY(written["Dados"][2]["QUANTIDADE"].is_null());
    }

    // The direct writer and the JSON tree give the same text, escapes of
    // quotes, backslashes and control characters included.
    void writerMatchesJsonTree()
    {
        Dataset ds = sampleDataset();
        // These rows hold values of other QVariant types than their columns declare: strings for
        // the date, timestamp and boolean, a double for the price, an int for the name and a comma
        // decimal. The writer must convert them.
        ds.rows << QVariantList{QStringLiteral("a\"b\\c"), QStringLiteral("\t\n\r\x01\x1f"), QStringLiteral("emoji 💊 / fim"),
                                qlonglong(7), QVariant(0.1), QStringLiteral("01/02/2026"), QStringLiteral("01/02/2026 03:04:05"),
                                QStringLiteral("false")};
        ds.rows << QVariantList{QStringLiteral("x"), QStringLiteral("y"), QVariant(42), 7.0, QStringLiteral("-1,5"), QVariant(), QVariant(),
                                QVariant(true)};
        const QString direct = writeDataset(ds);
        // The tree built by datasetToJson is the reference; the direct writer must produce the
        // same text, control-character escapes included.
        QCOMPARE(direct, QString::fromStdString(datasetToJson(ds).dump()));
        const auto back = parseDataset(direct);
        QVERIFY(back);
        QCOMPARE(back->rows[3][0].toString(), QStringLiteral("a\"b\\c"));
        QCOMPARE(back->rows[3][1].toString(), QStringLiteral("\t\n\r\x01\x1f"));
        // The price "-1,5" written with a comma reads back as Money -1.5.
        QCOMPARE(back->rows[4][4].value<Money>(), Money::fromText(QStringLiteral("-1.5")));
    }

    // Rows before the field definitions, unknown members around: read the
    // same as the usual order.
    // A scanned text hands every cell over once per member and finds each
    // row again by its offset with the values a full reading gives.
    void scannedRowsReadAsParsedRows_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("scanned"); // the scan takes it; otherwise only the full reading does
        const Dataset ds = sampleDataset();
        QTest::newRow("usual form") << writeDataset(ds).toUtf8() << true;
        json shuffled = json::parse(writeDataset(ds).toStdString());
        json &rows = shuffled["Dados"];
        // Row 0 is replaced by members in another order with escaped quotes and a backslash. Its
        // price, dates and flag are missing, so they read as NULL.
        rows[0] = json{{"NOME", "Nome \"citado\" \\ barra"}, {"PRODUTO_ID", "123"}, {"TABELA_ID", "T1"}, {"QUANTIDADE", "7"}};
        rows[1]["PRECO"] = "1.5";
        rows[1]["preco"] = "2.25"; // the same column by another case: the last one counts
        // Row 2 loses its name, which must read as NULL in both readers.
        rows[2].erase("NOME");
        QTest::newRow("members shuffled, missing, repeated, escaped") << QByteArray::fromStdString(shuffled.dump()) << true;
        json numbers = json::parse(writeDataset(ds).toStdString());
        numbers["Dados"][0]["QUANTIDADE"] = 4;
        // A cell written as a JSON number is accepted by the full reading but makes the scan
        // refuse the text.
        QTest::newRow("a number as a JSON number") << QByteArray::fromStdString(numbers.dump()) << false;
    }
    void scannedRowsReadAsParsedRows()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, scanned);
        const auto parsed = parseDatasetUtf8(text);
        QVERIFY(parsed);
        RecordingSink sink;
        const auto head = scanDatasetUtf8(text, sink);
        // The scan returns only the head, and only when it accepts the text.
        QCOMPARE(bool(head), scanned);
        if (!scanned)
            return;
        // Rows go to the sink, never into the returned head.
        QVERIFY(head->rows.isEmpty());
        QCOMPARE(head->fields.size(), parsed->fields.size());
        QCOMPARE(sink.columns, parsed->columnNames());
        QCOMPARE(qsizetype(sink.offsets.size()), parsed->rows.size());
        for (qsizetype r = 0; r < parsed->rows.size(); ++r) {
            // Each row is read again from its recorded offset with the head's fields.
            const auto row = readDatasetRow(text, sink.offsets[size_t(r)], head->fields);
            QVERIFY(row);
            for (qsizetype c = 0; c < parsed->fields.size(); ++c) {
                const FieldKind kind = parsed->fields[c].kind();
                // Values are compared through valueText, so a cell matches whenever both readers
                // give the same text for its kind.
                QCOMPARE(valueText(kind, row->value(c)), valueText(kind, parsed->rows[r][c]));
                // What the scan handed over is the cell's wire text.
                const QString handed = sink.rows[r].value(int(c));
                // A null handed string stands for NULL; any other text is converted as its
                // column's kind.
                const QVariant value = handed.isNull() ? QVariant() : *wireValue(kind, handed.toStdString());
                QCOMPARE(valueText(kind, value), valueText(kind, parsed->rows[r][c]));
            }
        }
    }

    void memberOrderDoesNotMatter()
    {
        const Dataset ds = sampleDataset();
        const json written = json::parse(writeDataset(ds).toStdString());
        json reordered = json::object();
        // The top-level members are reversed and an unknown "Extra" holding an array is added; the
        // reading must not change.
        reordered["Index"] = written["Index"];
        reordered["Extra"] = json{{"a", json::array({1, 2})}};
        reordered["Dados"] = written["Dados"];
        reordered["Structure"] = written["Structure"];
        reordered["Tabela"] = written["Tabela"];
        const auto usual = parseDataset(writeDataset(ds));
        const auto other = parseDataset(QString::fromStdString(reordered.dump()));
        QVERIFY(usual && other);
        QCOMPARE(other->table, usual->table);
        QCOMPARE(other->index, usual->index);
        QCOMPARE(other->columnNames(), usual->columnNames());
        QCOMPARE(other->rows.size(), usual->rows.size());
        for (qsizetype r = 0; r < usual->rows.size(); ++r)
            for (qsizetype c = 0; c < usual->fields.size(); ++c)
                QCOMPARE(valueText(usual->fields[c].kind(), other->rows[r][c]), valueText(usual->fields[c].kind(), usual->rows[r][c]));
        // An unknown member between the definitions and the rows is skipped
        // on the one-pass path too.
        json extra = written;
        // Erasing "Dados" and adding it again puts it last in the ordered object, after the
        // unknown "Outro".
        extra.erase("Dados");
        extra["Outro"] = json{{"x", json::array({json::object()})}};
        extra["Dados"] = written["Dados"];
        const auto withExtra = parseDataset(QString::fromStdString(extra.dump()));
        QVERIFY(withExtra);
        QCOMPARE(withExtra->rows.size(), usual->rows.size());
        QCOMPARE(withExtra->index, usual->index);
    }

    void describeColumns_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("fieldClass");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("precision");
        // VARCHAR keeps its length as size. NUMERIC without a scale, or with scale 0, is an
        // integer. With a scale it becomes a float whose precision is the total digit count (10 or
        // 15) and whose size is 0.
        QTest::newRow("varchar") << "VARCHAR" << "(20)" << "TStringField" << 20 << 0;
        QTest::newRow("integer") << "INTEGER" << "" << "TIntegerField" << 0 << 0;
        QTest::newRow("numeric whole") << "NUMERIC" << "(10)" << "TIntegerField" << 0 << 0;
        QTest::newRow("numeric scale 0") << "NUMERIC" << "(10,0)" << "TIntegerField" << 0 << 0;
        QTest::newRow("numeric decimals") << "NUMERIC" << "(10,2)" << "TFloatField" << 0 << 10;
        QTest::newRow("numeric three decimals") << "NUMERIC" << "(15,3)" << "TFloatField" << 0 << 15;
        QTest::newRow("date") << "DATE" << "" << "TDateField" << 0 << 0;
        QTest::newRow("timestamp") << "TIMESTAMP" << "" << "TSQLTimeStampField" << 0 << 0;
    }
    void describeColumns()
    {
        QFETCH(QString, type);
        QFETCH(QString, size);
        const FieldDef f = describeColumn(QStringLiteral("X"), type, size);
        QTEST(f.fieldClass, "fieldClass");
        QTEST(f.size, "length");
        QTEST(f.precision, "precision");
        // Every described class must also be known to fieldClassInfo.
        QVERIFY(fieldClassInfo(f.fieldClass).has_value());
    }

    // Every column of the local schema gets a known class, so the kind check
    // can classify all of them.
    void wholeSchemaDescribable()
    {
        for (const db::ColumnDef &c : db::columnList()) {
            // Entries with an empty table name are skipped.
            if (c.table.isEmpty())
                continue;
            const FieldDef f = describeColumn(c);
            QVERIFY2(fieldClassInfo(f.fieldClass).has_value(), qPrintable(c.table + QLatin1Char('.') + c.column));
            // Only VARCHAR columns may become TStringField.
            QVERIFY2(f.fieldClass != QLatin1String("TStringField") || c.type == QLatin1String("VARCHAR"),
                     qPrintable(c.table + QLatin1Char('.') + c.column + QLatin1Char(' ') + c.type));
        }
    }

    void kindCheck_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("local");
        QTest::addColumn<bool>("compatible");
        // Text classes are interchangeable in both directions, and class names are compared
        // ignoring case.
        QTest::newRow("same text") << "TStringField" << "TStringField" << true;
        QTest::newRow("wide text") << "TWideStringField" << "TStringField" << true;
        QTest::newRow("memo to text") << "TMemoField" << "TStringField" << true;
        QTest::newRow("text to memo") << "TStringField" << "TMemoField" << true;
        QTest::newRow("case ignored") << "tstringfield" << "TSTRINGFIELD" << true;
        QTest::newRow("integer") << "TIntegerField" << "TIntegerField" << true;
        // Whole-number classes are interchangeable, except that an integer does not go into a
        // smallint.
        QTest::newRow("smallint to integer") << "TSmallintField" << "TIntegerField" << true;
        QTest::newRow("largeint to integer") << "TLargeIntField" << "TIntegerField" << true;
        QTest::newRow("integer to largeint") << "TIntegerField" << "TLargeintField" << true;
        QTest::newRow("integer to smallint") << "TIntegerField" << "TSmallintField" << false;
        // Integers fit a float but floats do not fit an integer; currency counts as floating,
        // while BCD does not.
        QTest::newRow("integer to float") << "TIntegerField" << "TFloatField" << true;
        QTest::newRow("float") << "TFloatField" << "TFloatField" << true;
        QTest::newRow("currency is floating") << "TCurrencyField" << "TFloatField" << true;
        QTest::newRow("float to integer") << "TFloatField" << "TIntegerField" << false;
        QTest::newRow("bcd to float") << "TFMTBcdField" << "TFloatField" << false;
        QTest::newRow("text to integer") << "TStringField" << "TIntegerField" << false;
        QTest::newRow("integer to text") << "TIntegerField" << "TStringField" << false;
        QTest::newRow("date") << "TDateField" << "TDateField" << true;
        // A plain date does not fill a timestamp, but a date-time does.
        QTest::newRow("date to timestamp") << "TDateField" << "TSQLTimeStampField" << false;
        QTest::newRow("datetime to timestamp") << "TDateTimeField" << "TSQLTimeStampField" << true;
        QTest::newRow("unknown") << "TFooField" << "TStringField" << false;
    }
    void kindCheck()
    {
        QFETCH(QString, server);
        QFETCH(QString, local);
        FieldDef s;
        s.fieldClass = server;
        FieldDef l;
        l.fieldClass = local;
        // Only the class is set on both definitions; every other member keeps its default.
        QTEST(kindsCompatible(s, l), "compatible");
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("text");
        // Each of these texts must fail to read and leave a non-empty error.
        QTest::newRow("not json") << QStringLiteral("{\"Tabela\":");
        QTest::newRow("array") << QStringLiteral("[]");
        QTest::newRow("no table") << QStringLiteral(R"({"Structure":[{"fieldName":"C","fieldclass":"TStringField"}],"Dados":[]})");
        QTest::newRow("empty table name") << QStringLiteral(R"({"Tabela":"","Structure":[{"fieldName":"C","fieldclass":"TStringField"}],"Dados":[]})");
        QTest::newRow("empty structure") << QStringLiteral(R"({"Tabela":"T","Structure":[],"Dados":[]})");
        QTest::newRow("no structure") << QStringLiteral(R"({"Tabela":"T","Dados":[]})");
        QTest::newRow("field without class") << QStringLiteral(R"({"Tabela":"T","Structure":[{"fieldName":"C"}],"Dados":[]})");
        QTest::newRow("field without name") << QStringLiteral(R"({"Tabela":"T","Structure":[{"fieldclass":"TStringField"}],"Dados":[]})");
        QTest::newRow("unknown class") << datasetText("TFooField", "\"x\"");
        // "C" and "c" are the same field, since names are compared ignoring case.
        QTest::newRow("duplicate field")
            << QStringLiteral(R"({"Tabela":"T","Structure":[{"fieldName":"C","fieldclass":"TStringField"},{"fieldName":"c","fieldclass":"TStringField"}],"Dados":[]})");
        QTest::newRow("no rows member") << QStringLiteral(R"({"Tabela":"T","Structure":[{"fieldName":"C","fieldclass":"TStringField"}]})");
        QTest::newRow("row not object") << QStringLiteral(R"({"Tabela":"T","Structure":[{"fieldName":"C","fieldclass":"TStringField"}],"Dados":["x"]})");
        QTest::newRow("letters in integer") << datasetText("TIntegerField", "\"12a\"");
        QTest::newRow("decimals in integer") << datasetText("TIntegerField", "\"12.5\"");
        QTest::newRow("grouping in float") << datasetText("TFloatField", "\"1.234,5\"");
        // An empty text is refused for a float, although it is a valid value for a string column.
        QTest::newRow("empty text in float") << datasetText("TFloatField", "\"\"");
        QTest::newRow("no such date") << datasetText("TDateField", "\"31/02/2026\"");
        // Dates are read only as day/month/year.
        QTest::newRow("iso date") << datasetText("TDateField", "\"2026-02-01\"");
        QTest::newRow("bad timestamp") << datasetText("TSQLTimeStampField", "\"01/02/2026 25:00:00\"");
        QTest::newRow("bad boolean") << datasetText("TBooleanField", "\"S\"");
        QTest::newRow("object value") << datasetText("TStringField", "{\"a\":1}");
        QTest::newRow("array value") << datasetText("TStringField", "[1]");
        // Text after the closing brace fails the reading.
        QTest::newRow("text after the object") << datasetText("TStringField", "\"x\"") + QStringLiteral(" x");
        QTest::newRow("unknown escape") << datasetText("TStringField", "\"a\\qb\"");
        QTest::newRow("lone surrogate") << datasetText("TStringField", "\"\\ud83d\"");
        QTest::newRow("line break in text") << datasetText("TStringField", "\"a\nb\"");
        // The number is malformed in a member the reader would otherwise ignore, and still the
        // text is refused.
        QTest::newRow("bad number in ignored member")
            << QStringLiteral(R"({"Tabela":"T","Structure":[{"fieldName":"C","fieldclass":"TStringField"}],"Dados":[{"C":"x","D":1.2.3}]})");
    }
    void refusals()
    {
        QFETCH(QString, text);
        QString error;
        QVERIFY(!parseDataset(text, &error).has_value());
        QVERIFY(!error.isEmpty());
    }

    // Accepted although a server following the agreed form would not send
    // it: numbers and booleans as JSON values, a decimal comma, a missing
    // member (NULL), member names in another case, a date-time for a date.
    void lenientReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // valueText of the read value; "<null>" for NULL
        QTest::newRow("json integer") << datasetText("TIntegerField", "12") << "12";
        QTest::newRow("json float") << datasetText("TFloatField", "12.25") << "12.25";
        QTest::newRow("decimal comma") << datasetText("TFloatField", "\"12,5\"") << "12.5";
        QTest::newRow("json bool") << datasetText("TBooleanField", "false") << "false";
        QTest::newRow("class in other case") << datasetText("tintegerfield", "\"7\"") << "7";
        // A date with a midnight time reads as the date, and a timestamp without a time gets
        // midnight.
        QTest::newRow("date with time") << datasetText("TDateField", "\"04/12/2026 00:00:00\"") << "04/12/2026";
        QTest::newRow("timestamp without time") << datasetText("TSQLTimeStampField", "\"04/12/2026\"") << "04/12/2026 00:00:00";
        // A JSON null and a missing member both give NULL.
        QTest::newRow("null") << datasetText("TIntegerField", "null") << "<null>";
        QTest::newRow("missing member")
            << QStringLiteral(R"({"Tabela":"T","Structure":[{"fieldName":"C","fieldclass":"TStringField"}],"Dados":[{"D":"x"}]})")
            << "<null>";
        QTest::newRow("member case")
            << QStringLiteral(R"({"Tabela":"T","Structure":[{"fieldName":"C","fieldclass":"TStringField"}],"Dados":[{"c":"x"}]})")
            << "x";
        // A surrogate pair read from escapes joins into one code point; a lone surrogate is
        // refused in refusals.
        QTest::newRow("escapes") << datasetText("TStringField", "\"a\\\"b\\\\c\\/\\u00e9\\ud83d\\ude00\\tz\"")
                                 << QStringLiteral("a\"b\\c/\u00e9\U0001F600\tz");
        // A member after "Dados", with nested values, is skipped.
        QTest::newRow("member after the rows")
            << QStringLiteral(R"({"Tabela":"T","Structure":[{"fieldName":"C","fieldclass":"TStringField"}],"Dados":[{"C":"x"}],"N":[1,{"a":-0.5e3}]})")
            << "x";
    }

    // Bytes that are not UTF-8 are refused, whichever reader meets them.
    void invalidUtf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("stray continuation") << QByteArray("\"a\x80\"");
        QTest::newRow("overlong") << QByteArray("\"\xc0\xaf\"");
        QTest::newRow("cut short") << QByteArray("\"\xc3\"");
        QTest::newRow("surrogate") << QByteArray("\"\xed\xa0\x80\"");
        QTest::newRow("past the last code point") << QByteArray("\"\xf4\x90\x80\x80\"");
    }
    void invalidUtf8()
    {
        QFETCH(QByteArray, bytes);
        // The value "%1" is inserted literally, because arg substitutes both markers in one pass.
        // The raw bytes then replace it in the UTF-8 text, so they never go through a QString
        // conversion.
        const QByteArray text = datasetText("TStringField", "%1").toUtf8().replace("%1", bytes);
        QVERIFY(!parseDatasetUtf8(text).has_value());
        const QByteArray valid =
            datasetText("TStringField", "%1").toUtf8().replace("%1", "\"a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"");
        // Valid multi-byte sequences in the same place read fine, so the refusals above come from
        // the bad bytes.
        const auto ds = parseDatasetUtf8(valid);
        QVERIFY(ds);
        QCOMPARE(ds->rows[0][0].toString(), QStringLiteral("a\u00e9\u20ac\U0001F600"));
    }
    void lenientReading()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QString error;
        const auto ds = parseDataset(text, &error);
        QVERIFY2(ds, qPrintable(error));
        QCOMPARE(ds->rows.size(), 1);
        const QVariant v = ds->rows[0][0];
        // NULL is shown as "<null>", and "?" appears when valueText gives nothing.
        const QString actual = v.isNull() ? QStringLiteral("<null>") : valueText(ds->fields[0].kind(), v).value_or(QStringLiteral("?"));
        QCOMPARE(actual, expected);
    }

    // One pass counts rows and cells without building anything; strings,
    // escaped quotes included, count as nothing.
    void shapeOfATextBeforeReadingIt_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("rows"); // the structure's fields included
        QTest::addColumn<int>("cells");
        QTest::newRow("usual form")
            << QByteArray("{\"Tabela\":\"T\",\"Structure\":[{\"fieldName\":\"A\"}],\"Dados\":[{\"A\":\"1\"},{\"A\":\"2\"}],"
                          "\"Index\":\"A\"}")
            << 3 << 3 << 3;
        QTest::newRow("empty rows") << QByteArray("{\"Dados\":[{},{},{}]}") << 3 << 3 << 0;
        // Brackets, colons, commas and an escaped quote inside a string count as nothing: one row
        // with one cell.
        QTest::newRow("brackets inside strings") << QByteArray("{\"Dados\":[{\"A\":\"{[\\\"]}:,\"}]}") << 3 << 1 << 1;
        // The array nested in the second row raises the depth to 4.
        QTest::newRow("array rows") << QByteArray("{\"Dados\":[[1,2,3],[4,[5]]]}") << 4 << 2 << 4;
    }
    void shapeOfATextBeforeReadingIt()
    {
        QFETCH(QByteArray, text);
        const DatasetShape shape = datasetShape(std::string_view(text.constData(), size_t(text.size())));
        QTEST(shape.depth, "depth");
        QTEST(int(shape.rows), "rows");
        QTEST(int(shape.cells), "cells");
        // None of these small texts goes over the shape limits.
        QVERIFY(!shape.overBounds());
    }

    void emptyRowsAreAnswer()
    {
        // An empty "Dados" is a valid answer with no rows; a missing "Dados" is refused.
        const auto ds = parseDataset(QStringLiteral(R"({"Tabela":"ESTOQUE","Structure":[{"fieldName":"PRODUTO_ID","fieldclass":"TStringField"}],"Dados":[],"Index":"PRODUTO_ID"})"));
        QVERIFY(ds);
        QVERIFY(ds->rows.isEmpty());
    }

    // Key columns are the columns named in "Index", as whole names: a column
    // "ID" is not a key because "PRODUTO_ID" contains those letters.
    void keyColumns()
    {
        Dataset ds;
        for (const char *name : {"ID", "PRODUTO_ID", "TABELA_ID", "PRECO", "PROGRESSIVO_ID"})
            ds.fields << describeColumn(QString::fromLatin1(name), QStringLiteral("VARCHAR"), QStringLiteral("(10)"));
        // The index has a space, lower case and a trailing semicolon. Names are trimmed and
        // matched ignoring case, and the empty last piece is dropped, so "ID" at 0 is not a key
        // while columns 1, 2 and 4 are.
        ds.index = QStringLiteral("PRODUTO_ID; tabela_id;PROGRESSIVO_ID;");
        QCOMPARE(ds.keyColumns(), (QList<int>{1, 2, 4}));
        // indexNames keeps each name as written.
        QCOMPARE(ds.indexNames(), (QStringList{QStringLiteral("PRODUTO_ID"), QStringLiteral("tabela_id"), QStringLiteral("PROGRESSIVO_ID")}));
        // columnIndex ignores case and gives -1 for an unknown name.
        QCOMPARE(ds.columnIndex(QStringLiteral("preco")), 3);
        QCOMPARE(ds.columnIndex(QStringLiteral("NOPE")), -1);
    }

    // Local values read from the database normalise to the same typed values
    // as the server's texts, so rows can be compared exactly.
    void localValuesCompareWithServerValues_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariant>("local");
        QTest::addColumn<QString>("server");
        // A double read from the database must normalise to the same value as the server's text.
        QTest::newRow("numeric from double") << int(FieldKind::Float) << QVariant(0.1) << "0.1";
        QTest::newRow("numeric 15,3") << int(FieldKind::Float) << QVariant(1234.567) << "1234.567";
        QTest::newRow("whole from double") << int(FieldKind::Integer) << QVariant(40.0) << "40";
        QTest::newRow("whole from int") << int(FieldKind::Integer) << QVariant(40) << "40";
        // A whole number in a float column equals "7.00": trailing zeros do not matter.
        QTest::newRow("float from int") << int(FieldKind::Float) << QVariant(qlonglong(7)) << "7.00";
        QTest::newRow("date") << int(FieldKind::Date) << QVariant(QDate(2026, 1, 31)) << "31/01/2026";
        // Milliseconds are dropped, since the server's text stops at seconds.
        QTest::newRow("timestamp with milliseconds") << int(FieldKind::DateTime)
                                                     << QVariant(QDateTime(QDate(2026, 1, 31), QTime(10, 0, 5, 123)))
                                                     << "31/01/2026 10:00:05";
        QTest::newRow("text") << int(FieldKind::Text) << QVariant(QStringLiteral("ação")) << "ação";
    }
    void localValuesCompareWithServerValues()
    {
        QFETCH(int, kind);
        QFETCH(QVariant, local);
        QFETCH(QString, server);
        const auto a = toFieldValue(FieldKind(kind), local);
        const auto b = toFieldValue(FieldKind(kind), server);
        QVERIFY(a && b);
        QCOMPARE(valueText(FieldKind(kind), *a), valueText(FieldKind(kind), *b));
        // Money results are compared as Money and everything else as QVariants.
        if (a->userType() == qMetaTypeId<Money>())
            QCOMPARE(a->value<Money>(), b->value<Money>());
        else
            QCOMPARE(*a, *b);
    }

    void writerRefusesBadRows()
    {
        Dataset ds = sampleDataset();
        // Text in a whole-number column, a row one cell short and an unknown field class each make
        // the writer throw DatasetError.
        ds.rows[0][3] = QStringLiteral("muitos");
        QVERIFY_THROWS_EXCEPTION(DatasetError, writeDataset(ds));
        ds = sampleDataset();
        ds.rows[0].removeLast();
        QVERIFY_THROWS_EXCEPTION(DatasetError, writeDataset(ds));
        ds = sampleDataset();
        ds.fields[0].fieldClass = QStringLiteral("TFooField");
        QVERIFY_THROWS_EXCEPTION(DatasetError, writeDataset(ds));
    }
};

QTEST_GUILESS_MAIN(TestDataset)
#include "test_dataset.moc"
