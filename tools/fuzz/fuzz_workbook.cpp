// Any bytes as a workbook. The first byte picks the way in:
//   0: the bytes are an .xlsx archive as they are;
//   1: the bytes are the XML parts of an .xlsx, separated by
//      "\n--part--\n", which this target packs into an archive;
//   2: the bytes are an .xls compound file (through freexl and the
//      selection reader).

#include "FuzzZip.h"
#include "integration/Workbook.h"

#include <QByteArray>
#include <QFile>

#include <unistd.h>

#include <cstddef>
#include <cstdint>

using namespace quorvel::integration;

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void inspect(const std::optional<Workbook> &book)
{
    if (!book)
        return;
    check(book->activeRow() >= 1 && book->activeRow() <= Workbook::MaxRows);
    check(book->lastRow() >= 0 && book->lastRow() <= Workbook::MaxRows);
    for (int row = 1; row <= qMin(book->lastRow(), 50); ++row) {
        for (int column = 1; column <= 3; ++column)
            book->cell(row, column).size();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0:
        inspect(Workbook::fromXlsx(bytes));
        break;
    case 1: {
        QList<std::pair<QByteArray, QByteArray>> members;
        qsizetype from = 0;
        for (const QByteArray &name : quorvel::fuzz::xlsxPartNames()) {
            if (from > bytes.size())
                break;
            qsizetype end = bytes.indexOf(quorvel::fuzz::partSeparator(), from);
            if (end < 0)
                end = bytes.size();
            members.append({name, bytes.mid(from, end - from)});
            from = end + quorvel::fuzz::partSeparator().size();
        }
        inspect(Workbook::fromXlsx(quorvel::fuzz::storedZip(members)));
        break;
    }
    default: {
        const auto row = xlsActiveRow(bytes);
        check(!row || (*row >= 1 && *row <= 65536));
        // freexl reads from a file only.
        static const QString path = QStringLiteral("/tmp/quorvel-fuzz-%1.xls").arg(getpid());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(bytes);
            file.close();
            inspect(Workbook::fromXls(path));
        }
        break;
    }
    }
    return 0;
}
