// The CSV reader: UTF-8 (with or without a byte-order mark) or GB18030, quoted fields with
// doubled quotes and line breaks, one record at a time.
#include "exchange/csvreader.h"

#include "store/errors.h"

#include <QFile>
#include <QStringDecoder>

namespace exchange {

namespace {

// The size of one read, used both when the encoding is detected and when records are read. A
// character of several bytes may be cut at a chunk's end, so each pass keeps one decoder for all
// its chunks.
constexpr qint64 chunkBytes = 256 * 1024;

QString megabytes(qint64 bytes) { return QString::number(bytes / (1024 * 1024)); }

// Works in two passes: the constructor reads the file to choose an encoding and rewinds it, then
// next() takes characters from nextChar(), which refills m_text chunk by chunk.
class CsvReader : public TableReader
{
public:
    CsvReader(const QString &path, const ReadLimits &limits)
        : m_file(path)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw DataError(QStringLiteral("无法打开文件 %1：%2").arg(path, m_file.errorString()));
        if (m_file.size() > limits.maxCsvBytes)
            throw DataError(
                QStringLiteral("CSV文件超过 %1 MB，无法导入").arg(megabytes(limits.maxCsvBytes)));
        // UTF-8 unless some byte sequence is not UTF-8; then what a Chinese spreadsheet
        // program saves. A NUL byte means the file is no text at all.
        QStringDecoder utf8(QStringDecoder::Utf8);
        for (;;) {
            const QByteArray chunk = m_file.read(chunkBytes);
            if (chunk.isEmpty())
                break;
            if (chunk.contains('\0'))
                throw DataError(
                    QStringLiteral("文件既不是Excel工作簿（.xlsx），也不是CSV文本文件"));
            const QString decoded = utf8.decode(chunk); // decoding happens on conversion
            if (utf8.hasError())
                break;
        }
        const bool isUtf8 = !utf8.hasError();
        // Detection has consumed the file, so reading starts over, with a new decoder that carries
        // nothing over from the first pass.
        m_file.seek(0);
        m_decoder = isUtf8 ? QStringDecoder(QStringDecoder::Utf8) : QStringDecoder("GB18030");
        if (!m_decoder.isValid())
            throw DataError(QStringLiteral("无法识别CSV文件的编码（应为UTF-8或GB18030）"));
    }

    bool next(ImportRow &row) override;

private:
    // The next character, or none at the end of the file.
    bool nextChar(QChar &c)
    {
        if (m_pos >= m_text.size()) {
            if (m_eof)
                return false;
            const QByteArray chunk = m_file.read(chunkBytes);
            if (chunk.contains('\0'))
                throw DataError(
                    QStringLiteral("文件既不是Excel工作簿（.xlsx），也不是CSV文本文件"));
            m_text = m_decoder.decode(chunk);
            m_pos = 0;
            if (chunk.isEmpty())
                m_eof = true;
            // A chunk can decode to no characters, for instance when it holds only a byte-order
            // mark, so the next one is asked for. At the end of the file m_eof is set by now and
            // the repeated call returns false.
            if (m_text.isEmpty())
                return nextChar(c);
        }
        c = m_text.at(m_pos++);
        return true;
    }
    bool peekIs(QChar want)
    {
        QChar c;
        if (!nextChar(c))
            return false;
        if (c == want)
            return true;
        // Stepping back is possible even after a refill, because nextChar() has just advanced
        // m_pos within the current m_text.
        --m_pos;
        return false;
    }

    QFile m_file;
    QStringDecoder m_decoder;
    QString m_text;
    qsizetype m_pos = 0;
    bool m_eof = false;
    // Counts records rather than physical lines: a line break inside quotes adds nothing, while a
    // blank record adds one.
    qint64 m_record = 0;
};

bool CsvReader::next(ImportRow &row)
{
    for (;;) {
        QList<ImportCell> cells;
        QString field;
        bool quoted = false; // inside a quoted part
        // Tells a file that ends right after a line break, where no record is left, from a last
        // record without one.
        bool any = false; // the record has a character at all
        bool end = false;
        QChar c;
        auto finishField = [&] {
            ImportCell cell;
            if (!field.isEmpty()) {
                cell.kind = ImportCell::Text;
                cell.text = field;
            }
            cells.append(std::move(cell));
            field.clear();
        };
        for (;;) {
            if (!nextChar(c)) {
                end = true;
                break;
            }
            any = true;
            if (quoted) {
                if (c == u'"') {
                    // Inside quotes a doubled quote stands for one character: "a""b" gives a"b. A
                    // single quote closes the part.
                    if (peekIs(u'"'))
                        field += u'"';
                    else
                        quoted = false;
                } else {
                    field += c;
                }
            } else if (c == u'"') {
                // A quoted part may also open in mid-field: ab"c,d" gives the one field abc,d.
                quoted = true;
            } else if (c == u',') {
                finishField();
            } else if (c == u'\n') {
                break;
            } else if (c == u'\r') {
                // Takes the \n of a \r\n pair, which would otherwise count as a blank record; a
                // lone \r ends the record as well.
                peekIs(u'\n');
                break;
            } else {
                field += c;
            }
        }
        if (end && !any)
            return false;
        // Line breaks within quotes are field text, so this is reached with an open quote only at
        // the end of the file.
        if (quoted)
            throw DataError(QStringLiteral("CSV文件第 %1 行的引号没有结束").arg(m_record + 1));
        finishField();
        ++m_record;
        // Trailing empty cells are dropped: a,,b,, leaves three cells, so callers must check the
        // index. A record of commas alone is skipped but still counted.
        while (!cells.isEmpty() && cells.last().kind == ImportCell::Empty)
            cells.removeLast();
        if (!cells.isEmpty()) {
            row.line = m_record;
            row.cells = std::move(cells);
            return true;
        }
        if (end)
            return false;
    }
}

} // namespace

std::unique_ptr<TableReader> openCsv(const QString &path, const ReadLimits &limits)
{
    return std::make_unique<CsvReader>(path, limits);
}

} // namespace exchange
