/*
 * Builds an uncompressed zip archive in memory from name and data pairs, and supplies the part
 * names and the separator used by structured fuzz inputs. storedZip writes each member's local
 * header and data while collecting a matching central directory entry that points back to that
 * header. After the last member it appends the central directory and closes it with the end record
 * that gives the directory's size and start.
 */
#pragma once

// A zip archive with stored (uncompressed) members, so that a fuzzer's
// mutations of the XML parts reach the XML reader instead of breaking the
// deflate stream.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>

#include <zlib.h>

namespace quorvel::fuzz {

// Zip fields are little-endian.
inline void put16(QByteArray &b, quint16 v)
{
    char d[2];
    qToLittleEndian(v, d);
    b.append(d, 2);
}

inline void put32(QByteArray &b, quint32 v)
{
    char d[4];
    qToLittleEndian(v, d);
    b.append(d, 4);
}

inline QByteArray storedZip(const QList<std::pair<QByteArray, QByteArray>> &members)
{
    QByteArray out;
    QByteArray central;
    for (const auto &[name, data] : members) {
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
        // Taken before the local header is written, so the central entry can point at the header's
        // start.
        const quint32 offset = quint32(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, 0); // stored
        put16(out, 0);
        put16(out, 0);
        put32(out, crc);
        // Compressed and uncompressed sizes are equal because method 0 stores the bytes as they
        // are.
        put32(out, quint32(data.size()));
        put32(out, quint32(data.size()));
        put16(out, quint16(name.size()));
        put16(out, 0);
        out += name;
        out += data;

        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, crc);
        put32(central, quint32(data.size()));
        put32(central, quint32(data.size()));
        put16(central, quint16(name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central += name;
    }
    // The central directory begins right after the last member's data, and the end record needs
    // that position.
    const quint32 centralAt = quint32(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // Entries on this disk and in total are the same, since the archive is a single disk.
    put16(out, quint16(members.size()));
    put16(out, quint16(members.size()));
    put32(out, quint32(central.size()));
    put32(out, centralAt);
    put16(out, 0);
    return out;
}

// The parts a structured input names, in the order they come.
inline const QList<QByteArray> &xlsxPartNames()
{
    static const QList<QByteArray> names{"_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml",
                                         "xl/sharedStrings.xml"};
    return names;
}

inline const QByteArray &partSeparator()
{
    static const QByteArray separator("\n--part--\n");
    return separator;
}

} // namespace quorvel::fuzz
