/*
 * Tests the native statement layer, which runs prepared SQL through its own attachment to the
 * database beside the program's Qt connection. Each test makes a fresh database with NATIVE_T,
 * opens a NativeAttachment on it, prepares and runs statements inside a NativeTransaction, and
 * checks the results through the Qt connection, which sees only committed rows. The cases cover
 * value conversion and rounding for each column type, values refused with db::DbError, rollback
 * whether explicit or on leaving scope, affected row counts, typed cells handed to a SELECT
 * callback, and an attachment that cannot open. A Binder carries one bind call for a given
 * parameter, so data rows can hold any of them.
 */
#include "base/Money.h"
#include "db/Connection.h"
#include "db/NativeStatements.h"
#include "support/TestSupport.h"

#include <QPoint>
#include <QtTest>

#include <cstdint>
#include <limits>

using namespace quorvel;
using quorvel::test::ProgramFolderFixture;

namespace {

// A table with one column of each type the schema uses, plus a small
// integer to see a range refused.
const QString kCreate = QStringLiteral("CREATE TABLE NATIVE_T (ID INTEGER NOT NULL PRIMARY KEY, "
                                       "NOME VARCHAR(5), VALOR NUMERIC(10,2), "
                                       "GRANDE NUMERIC(15,3), CODIGO NUMERIC(10), REAL_ DOUBLE "
                                       "PRECISION, DIA DATE, MOMENTO TIMESTAMP, CURTO SMALLINT)");
// Nine parameters: ID first, then the kColumns in the same order, so a column's parameter is its
// index plus one.
const QString kInsert = QStringLiteral("INSERT INTO NATIVE_T (ID, NOME, VALOR, GRANDE, CODIGO, REAL_, DIA, "
                                       "MOMENTO, CURTO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
const QStringList kColumns
    = {QStringLiteral("NOME"), QStringLiteral("VALOR"), QStringLiteral("GRANDE"), QStringLiteral("CODIGO"),
        QStringLiteral("REAL_"), QStringLiteral("DIA"), QStringLiteral("MOMENTO"), QStringLiteral("CURTO")};

using Binder = std::function<void(db::NativeStatement &, int parameter)>;

// One round-trip row: the column its value goes to, the call that binds it and the engine's text
// of the stored value.
struct Case
{
    const char *name;
    QString column;
    Binder bind;
    QString expected; // the column cast to text by the engine; a null QString for
                      // NULL
};

// The database a fixture made, with NATIVE_T created through the program's
// own connection.
struct Database
{
    // Members start in declaration order, so the folder exists before open() and the table is
    // created in the constructor body.
    ProgramFolderFixture folder{ProgramFolderFixture::Database::Fresh};
    QSqlDatabase db = folder.open();
    Database() { db::exec(db, kCreate); }

    // Counts through the Qt connection, which sees only committed rows; where is appended as
    // given.
    int count(const QString &where = QString()) const
    {
        return db::scalar(db,
            QStringLiteral("SELECT COUNT(*) FROM NATIVE_T")
                + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where))
            .toInt();
    }
    // Casting to VARCHAR(60) lets every column type be compared as text; a NULL cell comes back as
    // a null QVariant.
    QVariant text(int id, const QString &column) const
    {
        return db::scalar(
            db, QStringLiteral("SELECT CAST(%1 AS VARCHAR(60)) FROM NATIVE_T WHERE ID = %2").arg(column).arg(id));
    }
};

} // namespace

// Lets a Binder be a QTest data column.
Q_DECLARE_METATYPE(Binder)

class TestNativeStatements : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every value kind through one statement prepared once, row after row,
    // read back through the program's Qt connection after the commit: the
    // conversions to the column's type, the rounding of decimals and that a
    // value of an earlier row never stays in a parameter bound NULL since.
    void valuesRoundTrip()
    {
        const QDate day(2024, 5, 10);
        const QDateTime moment(day, QTime(13, 45, 30, 123));
        // bindInteger(v, s) binds v times ten to the power s: 123449 with -4 is 12.3449, stored as
        // 12.34, and 25 with -1 is 2.5, which the whole number column rounds away from zero to 3.
        // The money rows pass Money's raw value with the same -4 scale, and 86399999 milliseconds
        // past midnight is the last millisecond of the day.
        const std::vector<Case> cases = {
            {"text", "NOME", [](auto &s, int p) { s.bindText(p, u"abc"); }, "abc"},
            {"accented text at the column's length", "NOME", [](auto &s, int p) { s.bindText(p, u"Ação!"); }, "Ação!"},
            {"text outside the basic plane", "NOME", [](auto &s, int p) { s.bindText(p, u"a\U0001F600b"); },
                "a\U0001F600b"},
            {"empty text is not NULL", "NOME", [](auto &s, int p) { s.bindText(p, u""); }, ""},
            {"UTF-8 bytes", "NOME", [](auto &s, int p) { s.bindUtf8(p, "p\xc3\xa9"); }, "pé"},
            {"text NULL", "NOME", [](auto &s, int p) { s.bindNull(p); }, QString()},
            {"money rounded half away from zero", "VALOR",
                [](auto &s, int p) { s.bindInteger(p, Money::fromText(QStringLiteral("12.345")).raw(), -4); }, "12.35"},
            {"negative money rounded half away from zero", "VALOR",
                [](auto &s, int p) { s.bindInteger(p, Money::fromText(QStringLiteral("-12.345")).raw(), -4); },
                "-12.35"},
            {"money below the half", "VALOR", [](auto &s, int p) { s.bindInteger(p, 123449, -4); }, "12.34"},
            {"whole number into a decimal", "VALOR", [](auto &s, int p) { s.bindInteger(p, 7); }, "7.00"},
            {"double into a decimal", "VALOR", [](auto &s, int p) { s.bindDouble(p, 0.1 + 0.2); }, "0.30"},
            {"money as a QVariant", "VALOR",
                [](auto &s, int p) { s.bind(p, QVariant::fromValue(Money::fromRaw(99999))); }, "10.00"},
            {"three places kept", "GRANDE", [](auto &s, int p) { s.bindInteger(p, 1234567, -3); }, "1234.567"},
            {"large decimal", "GRANDE", [](auto &s, int p) { s.bindInteger(p, 999999999999LL); }, "999999999999.000"},
            {"whole number column", "CODIGO", [](auto &s, int p) { s.bindInteger(p, 4294967296LL); }, "4294967296"},
            {"decimal into a whole number column, rounded", "CODIGO", [](auto &s, int p) { s.bindInteger(p, 25, -1); },
                "3"},
            {"double", "REAL_", [](auto &s, int p) { s.bindDouble(p, 1.5); }, "1.500000000000000"},
            {"whole number into a double", "REAL_", [](auto &s, int p) { s.bindInteger(p, -25, -1); },
                "-2.500000000000000"},
            {"date", "DIA", [day](auto &s, int p) { s.bindDate(p, day); }, "2024-05-10"},
            {"date before the engine's day zero", "DIA", [](auto &s, int p) { s.bindDate(p, QDate(1800, 1, 31)); },
                "1800-01-31"},
            {"invalid date is NULL", "DIA", [](auto &s, int p) { s.bindDate(p, QDate()); }, QString()},
            {"timestamp to the millisecond", "MOMENTO", [moment](auto &s, int p) { s.bindTimestamp(p, moment); },
                "2024-05-10 13:45:30.1230"},
            {"timestamp from a Julian day", "MOMENTO",
                [day](auto &s, int p) { s.bindJulianTimestamp(p, day.toJulianDay(), 86399999); },
                "2024-05-10 23:59:59.9990"},
            {"date from a Julian day", "DIA", [day](auto &s, int p) { s.bindJulianDay(p, day.toJulianDay()); },
                "2024-05-10"},
            {"date into a timestamp", "MOMENTO", [day](auto &s, int p) { s.bind(p, QVariant(day)); },
                "2024-05-10 00:00:00.0000"},
            {"small integer", "CURTO", [](auto &s, int p) { s.bind(p, QVariant(-32768)); }, "-32768"},
        };

        // The native attachment opens the same database the fixture's Qt connection uses; on
        // failure its error text is printed.
        Database data;
        db::NativeAttachment attachment(data.db);
        QVERIFY2(attachment.ok(), qPrintable(attachment.error()));
        {
            db::NativeTransaction transaction(attachment);
            db::NativeStatement insert = transaction.prepare(kInsert);
            // One parameter for ID plus one per entry in kColumns.
            QCOMPARE(insert.parameterCount(), 1 + kColumns.size());
            for (size_t i = 0; i < cases.size(); ++i) {
                const Case &c = cases[i];
                // Each row's ID is its case index, so data.text(i, column) reads that case back.
                insert.bindInteger(0, qint64(i));
                // Every other column holds a value from the row before:
                // they are bound NULL again, this case's column gets its value.
                for (int p = 0; p < kColumns.size(); ++p)
                    if (kColumns.at(p) != c.column && i % 2 == 0)
                        insert.bindNull(p + 1);
                    else if (kColumns.at(p) != c.column)
                        insert.bind(p + 1, QVariant());
                // Even rows clear the other columns with bindNull, odd rows with an empty
                // QVariant, so both ways of binding NULL are covered; VALOR, index 1 in kColumns,
                // is parameter 2.
                c.bind(insert, int(kColumns.indexOf(c.column)) + 1);
                insert.execute();
                QCOMPARE(insert.affectedRows(), std::uint64_t(1));
            }
            // Not seen by the other connection before the commit.
            QCOMPARE(data.count(), 0);
            transaction.commit();
            // After commit the transaction is no longer active.
            QVERIFY(!transaction.active());
        }
        // One row per case once committed.
        QCOMPARE(data.count(), int(cases.size()));
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case &c = cases[i];
            for (const QString &column : kColumns) {
                const QVariant stored = data.text(int(i), column);
                // Every column other than the case's must be NULL, which catches a value left over
                // from the row before.
                if (column != c.column)
                    QVERIFY2(stored.isNull(),
                        qPrintable(
                            QStringLiteral("%1: %2 holds %3").arg(QLatin1String(c.name), column, stored.toString())));
                else if (c.expected.isNull())
                    QVERIFY2(stored.isNull(), c.name);
                else
                    QVERIFY2(stored.toString() == c.expected,
                        qPrintable(QStringLiteral("%1: %2 instead of %3")
                                       .arg(QLatin1String(c.name), stored.toString(), c.expected)));
            }
        }
    }

    // A value the column cannot hold is an error, never a cut or wrapped
    // value: whether refused when bound or by the engine at execution, the
    // row is not there after the rest of the transaction commits.
    void valuesRefused_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<Binder>("bind");
        QTest::newRow("six letters in a five-letter column")
            << "NOME" << Binder([](auto &s, int p) { s.bindText(p, u"abcdef"); });
        QTest::newRow("six accented letters in a five-letter column")
            << "NOME" << Binder([](auto &s, int p) { s.bindText(p, u"çççççç"); });
        // Thirty characters against a five-character column, well past its byte length.
        QTest::newRow("text longer than the column's bytes")
            << "NOME" << Binder([](auto &s, int p) { s.bindText(p, QString(30, QLatin1Char('x'))); });
        QTest::newRow("UTF-8 longer than the column")
            << "NOME" << Binder([](auto &s, int p) { s.bindUtf8(p, QByteArray(40, 'x')); });
        QTest::newRow("small integer out of range")
            << "CURTO" << Binder([](auto &s, int p) { s.bindInteger(p, 32768); });
        // With scale 0 this is about 9.2e17 in whole units, far beyond NUMERIC(10,2).
        QTest::newRow("decimal out of range of its scale")
            << "VALOR"
            << Binder([](auto &s, int p) { s.bindInteger(p, std::numeric_limits<std::int64_t>::max() / 10); });
        // An infinite double has no decimal form.
        QTest::newRow("infinite double") << "VALOR" << Binder([](auto &s, int p) { s.bindDouble(p, qInf()); });
        // Text is not converted to a number, nor a number to text in the next row.
        QTest::newRow("text for a number") << "VALOR" << Binder([](auto &s, int p) { s.bindText(p, u"12"); });
        QTest::newRow("number for a text") << "NOME" << Binder([](auto &s, int p) { s.bindInteger(p, 12); });
        // A timestamp with a time of day is refused for a DATE column rather than cut to its date.
        QTest::newRow("time of day for a date")
            << "DIA" << Binder([](auto &s, int p) { s.bindTimestamp(p, QDateTime(QDate(2024, 5, 10), QTime(8, 0))); });
        // 86400000 milliseconds is a whole day, one past the last valid time of day, 86399999.
        QTest::newRow("a day's length as the time of day")
            << "MOMENTO" << Binder([](auto &s, int p) { s.bindJulianTimestamp(p, 2460441, 86400000); });
        // A QVariant holding a point has no conversion to the column.
        QTest::newRow("type without conversion")
            << "NOME" << Binder([](auto &s, int p) { s.bind(p, QVariant(QPoint(1, 2))); });
    }

    // Row 1 goes in first with a valid value of the same column type; then row 2 must throw at
    // bind or at execute, and committing leaves row 1 alone.
    void valuesRefused()
    {
        QFETCH(QString, column);
        QFETCH(Binder, bind);
        Database data;
        db::NativeAttachment attachment(data.db);
        db::NativeTransaction transaction(attachment);
        db::NativeStatement insert
            = transaction.prepare(QStringLiteral("INSERT INTO NATIVE_T (ID, %1) VALUES (?, ?)").arg(column));
        insert.bindInteger(0, 1);
        // A value the column accepts: text for NOME, a date for DIA and MOMENTO, an integer for
        // VALOR and CURTO.
        if (column == QLatin1String("NOME"))
            insert.bindText(1, u"ok");
        else if (column == QLatin1String("DIA") || column == QLatin1String("MOMENTO"))
            insert.bindDate(1, QDate(2024, 5, 10));
        else
            insert.bindInteger(1, 1);
        insert.execute();
        insert.bindInteger(0, 2);
        // Either the bind or the execution may throw, so both run inside the check.
        QVERIFY_THROWS_EXCEPTION(db::DbError, {
            bind(insert, 1);
            insert.execute();
        });
        // The transaction stays usable after the refusal and commits row 1.
        transaction.commit();
        QCOMPARE(data.count(), 1);
        QCOMPARE(data.count(QStringLiteral("ID = 2")), 0);
    }

    // A failure rolls the whole transaction back: the rows before it are not
    // written either, whether the caller rolls back or the transaction just
    // goes out of scope with the exception.
    void failureRollsBack()
    {
        Database data;
        db::NativeAttachment attachment(data.db);
        // Runs once leaving the rollback to the transaction's destructor during unwinding, once
        // rolling back before rethrowing.
        for (const bool explicitRollback : {false, true}) {
            try {
                db::NativeTransaction transaction(attachment);
                // Written before the prepared inserts; it must vanish too.
                transaction.exec(QStringLiteral("INSERT INTO NATIVE_T (ID, NOME) VALUES (100, 'x')"));
                db::NativeStatement insert
                    = transaction.prepare(QStringLiteral("INSERT INTO NATIVE_T (ID, NOME) VALUES (?, ?)"));
                // IDs 1 and 2 go in, then 1 again fails on the primary key.
                for (const int id : {1, 2, 1}) { // the second 1 breaks the key
                    insert.bindInteger(0, id);
                    insert.bindText(1, u"row");
                    try {
                        insert.execute();
                    } catch (const db::DbError &) {
                        if (explicitRollback) {
                            transaction.rollback();
                            QVERIFY(!transaction.active());
                            // Nothing runs in a transaction that is over.
                            QVERIFY_THROWS_EXCEPTION(db::DbError, insert.execute());
                            QVERIFY_THROWS_EXCEPTION(db::DbError, transaction.commit());
                        }
                        // Rethrows so the transaction leaves scope through the exception; without
                        // the explicit rollback its destructor undoes the rows.
                        throw;
                    }
                }
                transaction.commit();
                // Reached only if the repeated key was taken.
                QFAIL("the repeated key was accepted");
            } catch (const db::DbError &e) {
                // The engine's message names the primary key or the unique constraint.
                QVERIFY(
                    e.message().contains(QLatin1String("PRIMARY")) || e.message().contains(QLatin1String("unique")));
            }
            // No row survives either way: not 100, nor 1 and 2.
            QCOMPARE(data.count(), 0);
        }
        // The attachment is still usable afterwards, and a committed write
        // is seen by the other connection at once.
        db::NativeTransaction transaction(attachment);
        // A fresh transaction on the same attachment commits, and the Qt connection counts the row
        // right after.
        transaction.exec(QStringLiteral("INSERT INTO NATIVE_T (ID) VALUES (7)"));
        transaction.commit();
        QCOMPARE(data.count(), 1);
    }

    // Updates and deletes by key through prepared statements, with the rows
    // they touched, and a statement error (not a value's) at preparation.
    void updateAndDelete()
    {
        Database data;
        // Rows written through the Qt connection are committed before the attachment opens.
        db::exec(data.db, QStringLiteral("INSERT INTO NATIVE_T (ID, VALOR) VALUES (1, 1)"));
        db::exec(data.db, QStringLiteral("INSERT INTO NATIVE_T (ID, VALOR) VALUES (2, 2)"));
        db::NativeAttachment attachment(data.db);
        db::NativeTransaction transaction(attachment);
        // An unknown table fails at preparation, before any value is bound.
        QVERIFY_THROWS_EXCEPTION(db::DbError, transaction.prepare(QStringLiteral("UPDATE NO_SUCH_TABLE SET X = ?")));
        db::NativeStatement update = transaction.prepare(QStringLiteral("UPDATE NATIVE_T SET VALOR = ? WHERE ID = ?"));
        // 550 with scale -2 is 5.50, set on row 2.
        update.bindInteger(0, 550, -2);
        update.bindInteger(1, 2);
        update.execute();
        QCOMPARE(update.affectedRows(), std::uint64_t(1));
        // Only the key is rebound; no row 3 exists, so nothing is touched.
        update.bindInteger(1, 3);
        update.execute();
        QCOMPARE(update.affectedRows(), std::uint64_t(0));
        db::NativeStatement del = transaction.prepare(QStringLiteral("DELETE FROM NATIVE_T WHERE ID = ?"));
        // Removes row 1, leaving row 2 with its new value.
        del.bindInteger(0, 1);
        del.execute();
        transaction.commit();
        QCOMPARE(data.count(), 1);
        QCOMPARE(data.text(2, QStringLiteral("VALOR")).toString(), QStringLiteral("5.50"));
    }

    // A SELECT in the transaction sees its own writes before the commit
    // (the other connection does not) and hands the cells over typed; a
    // callback that throws leaves the statement able to run again.
    void selectInTransaction()
    {
        Database data;
        db::NativeAttachment attachment(data.db);
        db::NativeTransaction transaction(attachment);
        transaction.exec(QStringLiteral("INSERT INTO NATIVE_T (ID, NOME, VALOR, DIA, MOMENTO) VALUES "
                                        "(1, 'pé', 12.5, '2024-05-10', '2024-05-10 08:30:00')"));
        transaction.exec(QStringLiteral("INSERT INTO NATIVE_T (ID) VALUES (2)"));
        db::NativeStatement select = transaction.prepare(
            QStringLiteral("SELECT ID, NOME, VALOR, DIA, MOMENTO FROM NATIVE_T WHERE ID >= ? ORDER BY ID"));
        select.bindInteger(0, 1);
        QStringList seen;
        // The callback gets the row's cells and their count; a NULL cell matches none of the types
        // checked, so row 2 adds nothing after its ID.
        select.forEachRow([&seen](const db::NativeCell *cells, int count) {
            QCOMPARE(count, 5);
            QString row = QString::number(cells[0].integer);
            if (cells[1].type == db::NativeCell::Type::Text)
                row += QLatin1Char(' ') + QString::fromUtf8(cells[1].text);
            if (cells[2].type == db::NativeCell::Type::Integer)
                row += QStringLiteral(" %1e%2").arg(cells[2].integer).arg(cells[2].scale);
            if (cells[3].type == db::NativeCell::Type::Date)
                row += QLatin1Char(' ') + QDate::fromJulianDay(cells[3].integer).toString(Qt::ISODate);
            if (cells[4].type == db::NativeCell::Type::Timestamp)
                row += QStringLiteral(" %1+%2").arg(cells[4].integer).arg(cells[4].extra);
            seen << row;
        });
        // 12.5 arrives as integer 1250 with scale -2, the date as its Julian day, and the
        // timestamp as Julian day plus milliseconds since midnight in extra: 08:30 is 8.5 × 3 600
        // 000 = 30 600 000.
        QCOMPARE(seen,
            QStringList({QStringLiteral("1 pé 1250e-2 2024-05-10 %1+30600000").arg(QDate(2024, 5, 10).toJulianDay()),
                QStringLiteral("2")}));
        // The Qt connection still sees no rows while the transaction is open.
        QCOMPARE(data.count(), 0);

        // The callback's exception reaches the caller unchanged.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
            select.forEachRow([](const db::NativeCell *, int) { throw std::runtime_error("stop"); }));
        // Rebinding and running again works after the throw; ID >= 2 gives one row.
        select.bindInteger(0, 2);
        int rows = 0;
        select.forEachRow([&rows](const db::NativeCell *, int) { ++rows; });
        QCOMPARE(rows, 1);
        transaction.commit();
        // Both rows are visible once committed.
        QCOMPARE(data.count(), 2);
    }

    void attachmentFailure()
    {
        // A folder with no database, so the attachment to the missing file fails.
        ProgramFolderFixture folder(ProgramFolderFixture::Database::None);
        db::NativeAttachment attachment(
            folder.path(QStringLiteral("db/NONE.FBD")), QStringLiteral("SYSDBA"), QString());
        QVERIFY(!attachment.ok());
        QVERIFY(!attachment.error().isEmpty());
        // A transaction on a failed attachment throws at construction.
        QVERIFY_THROWS_EXCEPTION(db::DbError, db::NativeTransaction{attachment});
    }
};

QTEST_MAIN(TestNativeStatements)
#include "test_native_statements.moc"
