#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>

// The container of a .xls workbook (a compound file) and the BIFF records
// of its workbook stream: what Workbook needs to check a file before the
// BIFF reader gets it, and to find the selected row.
namespace quorvel::integration::xls {

// A file larger than this is not read; sizes stored in the file are
// capped at it.
inline constexpr qint64 MaxFileSize = 256 * 1024 * 1024;

// Little-endian numbers at a byte offset; the caller keeps them inside.
quint16 u16(const QByteArray &d, qint64 at);
quint32 u32(const QByteArray &d, qint64 at);

inline constexpr quint32 EndOfChain = 0xFFFFFFFE;

// Just enough of the compound file format to take one stream out.
class CompoundFile
{
public:
    // `data` is the whole file; it must outlive the reader.
    explicit CompoundFile(const QByteArray &data) : m_data(data) {}

    // Reads the header and the sector table; false for a file that is not
    // a compound file or whose table cannot be followed.
    bool open();
    // What a reader that trusts the file needs: a header as the format
    // defines it, directory entries whose names fit their 64 bytes and
    // whose links stay inside the directory, and a workbook stream whose
    // sectors are all there.
    bool isSound(const QStringList &names);
    // The record structure freexl relies on: the stream opens with a BOF,
    // and each substream has at most one DIMENSIONS record, within the
    // format's limits (a second one made freexl lose its first cell table).
    static bool biffIsSound(const QByteArray &stream);
    // The stream of that name directly or anywhere under the root.
    // With `whole`, a stream whose chain ends before its size is refused.
    std::optional<QByteArray> stream(const QStringList &names, bool whole = false);

private:
    qint64 entrySize(const QByteArray &dir, qint64 at) const;
    qint64 sectorOffset(quint32 id) const;
    // Follows a chain of sectors (or mini sectors) and joins them; stops at
    // the end mark, at an entry outside the table or at a loop.
    QByteArray chain(const QList<quint32> &table, quint32 start, qint64 size, bool mini) const;

    const QByteArray &m_data;
    QByteArray m_miniStream;
    QList<quint32> m_fat;
    quint32 m_sectorSize = 512;
    quint16 m_major = 3;
    bool m_strictHeader = false;
    quint32 m_firstDirectory = EndOfChain;
    quint32 m_miniCutoff = 4096;
    quint32 m_firstMiniFat = EndOfChain;
};

struct BiffRecord
{
    quint16 type;
    QByteArray data;
};

// Records from `at` up to and including the next EOF record.
QList<BiffRecord> substream(const QByteArray &stream, qint64 at);

} // namespace quorvel::integration::xls
