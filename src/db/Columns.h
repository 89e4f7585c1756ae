#pragma once

#include <QAnyStringView>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace quorvel::db {

// The positions of a statement's result columns, found by name once after
// the statement ran. Reads of its rows then name the column they want:
//
//     const db::Columns c(q);
//     const int id = c["PRODUTO_ID"], name = c["NOME"];
//     while (q.next()) use(q.value(id), q.value(name));
//
// Names compare without regard to case (the engine answers in upper case;
// an alias names its column). A name the statement does not yield is a
// fault in the statement, reported as a DbError like any other.
class Columns
{
public:
    explicit Columns(const QSqlQuery &query) : m_record(query.record()) {}
    explicit Columns(QSqlRecord record) : m_record(std::move(record)) {}

    int operator[](QAnyStringView name) const;
    bool has(QAnyStringView name) const;
    int count() const { return m_record.count(); }

private:
    QSqlRecord m_record;
};

// One value of the current row, by column name. For statements that yield
// one row; a loop over many rows resolves its positions once with Columns.
QVariant field(const QSqlQuery &query, QAnyStringView name);

} // namespace quorvel::db
