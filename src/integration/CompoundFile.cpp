/*
 * Reads just enough of a compound file to take one named stream out of a .xls workbook and to
 * check it before the BIFF reader gets it. open() must run first: it checks the header and loads
 * the sector table into m_fat, which stream() and isSound() then follow through chain(). Small
 * streams are read from the root entry's mini stream, which stream() loads into m_miniStream.
 */
#include "integration/CompoundFile.h"

namespace quorvel::integration::xls {

quint16 u16(const QByteArray &d, qint64 at)
{
    return quint16(quint8(d[at])) | quint16(quint8(d[at + 1])) << 8;
}

quint32 u32(const QByteArray &d, qint64 at)
{
    return quint32(u16(d, at)) | quint32(u16(d, at + 2)) << 16;
}

bool CompoundFile::open()
{
    static const char magic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (m_data.size() < 512 || !m_data.startsWith(QByteArrayView(magic, 8)))
        return false;
    m_major = u16(m_data, 0x1A);
    const quint16 shift = u16(m_data, 0x1E);
    // Only 512- and 4096-byte sectors are accepted; the field holds the power of two.
    if (shift != 9 && shift != 12)
        return false;
    // Only isSound consults this flag: byte order mark, a major version that matches its sector
    // size, and the usual mini stream cutoff.
    m_strictHeader = u16(m_data, 0x1C) == 0xFFFE && ((m_major == 3 && shift == 9) || (m_major == 4 && shift == 12))
                     && u32(m_data, 0x38) == 4096;
    m_sectorSize = 1u << shift;
    const quint16 miniShift = u16(m_data, 0x20);
    if (miniShift != 6)
        return false;
    // A 3000-byte file with 512-byte sectors rounds up to 6 sectors, and one FAT sector maps 128,
    // so the header's FAT count is capped at 1.
    const quint32 sectorsInFile0 = quint32((m_data.size() + m_sectorSize - 1) / m_sectorSize);
    // More FAT than it takes to map every sector of the file maps nothing.
    const quint32 fatSectors = qMin(u32(m_data, 0x2C), (sectorsInFile0 + m_sectorSize / 4 - 1) / (m_sectorSize / 4));
    m_firstDirectory = u32(m_data, 0x30);
    m_miniCutoff = u32(m_data, 0x38);
    m_firstMiniFat = u32(m_data, 0x3C);
    quint32 difat = u32(m_data, 0x44);

    const quint32 sectorsInFile = sectorsInFile0;
    QList<quint32> fatSectorIds;
    // The header holds the first 109 FAT sector ids; an id past the file's sectors, including the
    // free and end marks, ends the list.
    for (int i = 0; i < 109 && quint32(fatSectorIds.size()) < fatSectors; ++i) {
        const quint32 id = u32(m_data, 0x4C + i * 4);
        if (id >= sectorsInFile)
            break;
        fatSectorIds.append(id);
    }
    // Further FAT sector ids come in a chain of DIFAT sectors.
    quint32 guard = 0;
    // The last four bytes of each DIFAT sector hold the next one's id, so a 512-byte sector
    // carries 127 FAT ids.
    const quint32 perDifat = m_sectorSize / 4 - 1;
    // guard stops a DIFAT chain that loops, after as many steps as the file has sectors.
    while (difat < sectorsInFile && quint32(fatSectorIds.size()) < fatSectors && guard++ < sectorsInFile) {
        const qint64 base = sectorOffset(difat);
        if (base < 0)
            return false;
        for (quint32 i = 0; i < perDifat && quint32(fatSectorIds.size()) < fatSectors; ++i) {
            const quint32 id = u32(m_data, base + i * 4);
            if (id >= sectorsInFile)
                break;
            fatSectorIds.append(id);
        }
        difat = u32(m_data, base + perDifat * 4);
    }
    for (quint32 id : fatSectorIds) {
        const qint64 base = sectorOffset(id);
        if (base < 0)
            return false;
        for (quint32 i = 0; i < m_sectorSize / 4; ++i)
            m_fat.append(u32(m_data, base + i * 4));
    }
    return !m_fat.isEmpty();
}

bool CompoundFile::isSound(const QStringList &names)
{
    if (!m_strictHeader)
        return false;
    const QByteArray dir = chain(m_fat, m_firstDirectory, -1, false);
    const qint64 entries = dir.size() / 128;
    if (entries < 1 || quint8(dir[66]) != 5)
        return false;
    for (qint64 i = 0; i < entries; ++i) {
        const qint64 at = i * 128;
        const quint16 nameBytes = u16(dir, at + 64);
        const quint8 type = quint8(dir[at + 66]);
        // Types 3 and 4 and anything above 5 are refused, as is a name length that is odd or
        // larger than the 64-byte name field.
        if (nameBytes > 64 || nameBytes % 2 != 0 || type > 5 || type == 3 || type == 4)
            return false;
        // Offsets 68, 72 and 76 hold the left, right and child links; each must be the no-entry
        // mark or an index inside the directory.
        for (int link : {68, 72, 76}) {
            const quint32 id = u32(dir, at + link);
            if (id != 0xFFFFFFFF && qint64(id) >= entries)
                return false;
        }
    }
    const auto workbook = stream(names, true);
    return workbook && biffIsSound(*workbook);
}

bool CompoundFile::biffIsSound(const QByteArray &stream)
{
    if (stream.size() < 4 || u16(stream, 0) != 0x0809)
        return false;
    int dimensions = 0;
    for (qint64 at = 0; at + 4 <= stream.size();) {
        const quint16 type = u16(stream, at);
        const quint16 length = u16(stream, at + 2);
        if (at + 4 + length > stream.size())
            break;
        if (type == 0x0809) { // BOF: a new substream
            dimensions = 0;
        } else if (type == 0x0200) { // DIMENSIONS
            if (++dimensions > 1 || length < 14)
                return false;
            // The data's bytes at offset 4 give the last row and those at offset 10 the last
            // column, bounded by 65536 rows and 256 columns.
            if (u32(stream, at + 4 + 4) > 65536 || u16(stream, at + 4 + 10) > 256)
                return false;
        }
        at += 4 + length;
    }
    return true;
}

std::optional<QByteArray> CompoundFile::stream(const QStringList &names, bool whole)
{
    const QByteArray dir = chain(m_fat, m_firstDirectory, -1, false);
    if (dir.size() < 128)
        return std::nullopt;
    const quint32 rootStart = u32(dir, 116);
    const qint64 rootSize = entrySize(dir, 0);
    for (qint64 at = 0; at + 128 <= dir.size(); at += 128) {
        const quint8 type = quint8(dir[at + 66]);
        if (type != 2)
            continue;
        // The name is UTF-16 and its stored length counts bytes including the terminator; reading
        // stops at the first zero unit.
        const int nameBytes = qMin<int>(u16(dir, at + 64), 64);
        QString name;
        for (int i = 0; i + 1 < nameBytes; i += 2) {
            const quint16 c = u16(dir, at + i);
            if (c == 0)
                break;
            name.append(QChar(c));
        }
        if (!names.contains(name, Qt::CaseInsensitive))
            continue;
        const quint32 start = u32(dir, at + 116);
        const qint64 size = entrySize(dir, at);
        // A stream below the cutoff lives in 64-byte mini sectors; for example a 3000-byte stream
        // with the 4096 cutoff goes through the mini table.
        if (size < qint64(m_miniCutoff)) {
            const QByteArray miniStream = chain(m_fat, rootStart, rootSize, false);
            QList<quint32> miniFat;
            const QByteArray miniFatBytes = chain(m_fat, m_firstMiniFat, -1, false);
            for (qint64 i = 0; i + 4 <= miniFatBytes.size(); i += 4)
                miniFat.append(u32(miniFatBytes, i));
            // chain() reads mini sectors from m_miniStream and bounds its steps by that size, so
            // the member must be set before the mini chain is followed.
            m_miniStream = miniStream;
            QByteArray data = chain(miniFat, start, size, true);
            if (whole && data.size() < size)
                return std::nullopt;
            return data;
        }
        QByteArray data = chain(m_fat, start, size, false);
        if (whole && data.size() < size)
            return std::nullopt;
        return data;
    }
    return std::nullopt;
}

qint64 CompoundFile::entrySize(const QByteArray &dir, qint64 at) const
{
    quint64 size = u32(dir, at + 120);
    if (m_major >= 4)
        size |= quint64(u32(dir, at + 124)) << 32;
    return qint64(qMin<quint64>(size, quint64(MaxFileSize)));
}

qint64 CompoundFile::sectorOffset(quint32 id) const
{
    // The header takes the first sector, so sector n starts n+1 sectors in; with 512-byte sectors
    // sector 2 starts at byte 1536. A sector not wholly inside the data gives -1.
    const qint64 at = (qint64(id) + 1) * m_sectorSize;
    return at + m_sectorSize <= m_data.size() ? at : -1;
}

QByteArray CompoundFile::chain(const QList<quint32> &table, quint32 start, qint64 size, bool mini) const
{
    QByteArray out;
    const qint64 unit = mini ? 64 : m_sectorSize;
    quint32 id = start;
    // A chain longer than the sectors there are runs in a loop.
    const qint64 maxSteps = mini ? m_miniStream.size() / 64 : (m_data.size() + m_sectorSize - 1) / m_sectorSize;
    qint64 steps = 0;
    while (id != EndOfChain && id < quint32(table.size()) && steps++ < maxSteps) {
        if (size >= 0 && out.size() >= size)
            break;
        if (mini) {
            const qint64 at = qint64(id) * 64;
            if (at + 64 > m_miniStream.size())
                break;
            out.append(m_miniStream.constData() + at, 64);
        } else {
            const qint64 at = sectorOffset(id);
            if (at < 0)
                break;
            out.append(m_data.constData() + at, unit);
        }
        id = table[id];
    }
    // Whole units are appended, so the last one is cut back to the stated size; with size -1 the
    // full chain is kept.
    if (size >= 0 && out.size() > size)
        out.truncate(size);
    return out;
}

// Records from `at` up to and including the next EOF record.
QList<BiffRecord> substream(const QByteArray &stream, qint64 at)
{
    QList<BiffRecord> out;
    while (at >= 0 && at + 4 <= stream.size()) {
        const quint16 type = u16(stream, at);
        const quint16 length = u16(stream, at + 2);
        if (at + 4 + length > stream.size())
            break;
        out.append({type, stream.mid(at + 4, length)});
        at += 4 + length;
        if (type == 0x000A) // EOF
            break;
    }
    return out;
}

} // namespace quorvel::integration::xls
