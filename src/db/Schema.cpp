/*
 * Reads the schema description from Qt resources and parses it into column and constraint lists
 * and view statements. resourceText loads a resource as UTF-8 after registering the resource once.
 * columnList and constraintList parse their files once into function-local statics, and
 * schemaTables and tableColumns derive table names and per-table columns from the column list. A
 * resource that cannot be opened reads as empty text, so its list comes out empty.
 */
#include "db/Schema.h"

#include <QFile>
#include <QRegularExpression>

// Q_INIT_RESOURCE must be called outside any namespace, hence this file-scope helper.
static void initSchemaResources()
{
    Q_INIT_RESOURCE(schema);
}

namespace quorvel::db {

namespace {
QString resourceText(const QString &path)
{
    // The static initialiser runs the registration exactly once, on the first read.
    static const bool ready = (initSchemaResources(), true);
    Q_UNUSED(ready);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
} // namespace

QList<ColumnDef> parseColumnList(const QString &text)
{
    QList<ColumnDef> out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        // A final empty piece after the last newline is not a line, while blank lines elsewhere
        // are kept.
        if (i == lines.size() - 1 && line.trimmed().isEmpty())
            break; // end of the text, not a line of the list
        line.remove(QLatin1Char('\r'));
        ColumnDef def;
        QString compact = line;
        compact.remove(QLatin1Char(' '));
        compact.remove(QLatin1Char('\t'));
        // A blank line still yields a default ColumnDef, so the list has one entry per line of the
        // text.
        if (compact.isEmpty()) {
            out.append(def);
            continue;
        }
        // table|column|type|size|NULL or NOT NULL; a missing field reads empty.
        enum Field { Table, Column, Type, Size, Nullability };
        const QStringList f = line.split(QLatin1Char('|'));
        def.table = f.value(Table).trimmed().toUpper();
        def.column = f.value(Column).trimmed().toUpper();
        def.type = f.value(Type).trimmed().toUpper();
        def.size = f.value(Size).trimmed();
        // Anything but NULL reads as not null, an empty or missing field included, so
        // "T|C|INTEGER|" gives notNull true.
        def.notNull = f.value(Nullability).trimmed().toUpper() != QLatin1String("NULL");
        out.append(def);
    }
    return out;
}

QList<ConstraintDef> parseConstraintList(const QString &text)
{
    QList<ConstraintDef> out;
    // Matches "name|name|(…)" at the start of a line: "ITEMS|PK_ITEMS|(ID)" captures ITEMS,
    // PK_ITEMS and "(ID)" with its parentheses. Text after the closing parenthesis is ignored, and
    // lines that don't match are skipped.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\w+)\\|(\\w+)\\|(\\([^)]*\\))"));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        const auto m = re.match(line);
        if (!m.hasMatch())
            continue;
        out.append({m.captured(1), m.captured(2), m.captured(3)});
    }
    return out;
}

const QList<ColumnDef> &columnList()
{
    static const QList<ColumnDef> list = parseColumnList(resourceText(QStringLiteral(":/schema/columns.txt")));
    return list;
}

const QList<ConstraintDef> &constraintList()
{
    static const QList<ConstraintDef> list = parseConstraintList(resourceText(QStringLiteral(":/schema/constraints.txt")));
    return list;
}

QStringList viewDefinitions()
{
    QStringList out;
    // Statements are split on ";;", so a single ";" inside a view body stays in it.
    for (const QString &part : resourceText(QStringLiteral(":/schema/views.sql")).split(QStringLiteral(";;")))
        if (!part.trimmed().isEmpty())
            out << part.trimmed();
    return out;
}

QStringList schemaTables()
{
    QStringList out;
    // Tables come out in order of first appearance without duplicates; entries from blank lines
    // have no table and are skipped.
    for (const ColumnDef &c : columnList())
        if (!c.table.isEmpty() && !out.contains(c.table))
            out << c.table;
    return out;
}

QList<ColumnDef> tableColumns(const QString &table)
{
    QList<ColumnDef> out;
    // The comparison is exact against names stored upper-case, so `table` must be given
    // upper-case.
    for (const ColumnDef &c : columnList())
        if (c.table == table)
            out << c;
    return out;
}

} // namespace quorvel::db
