// The workbook reader: the first sheet of an .xlsx file, streamed through libzip and
// QXmlStreamReader and parsed in pieces on worker threads.
#include "exchange/sheetreader.h"

#include "store/errors.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <thread>
#include <utility>
#include <vector>
#include <zip.h>

namespace exchange {

namespace {

constexpr qint64 chunkBytes = 256 * 1024;
// The widest sheet a workbook can hold (column XFD).
constexpr int maxColumns = 16384;

QString megabytes(qint64 bytes) { return QString::number(bytes / (1024 * 1024)); }

// The zip library's error in Chinese, its own text after it.
QString zipErrorText(zip_error_t *error)
{
    const char *why = nullptr;
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOZIP:
        why = "找不到压缩包的目录，文件不完整（可能只复制或下载了一部分）或不是压缩包";
        break;
    case ZIP_ER_INCONS:
    case ZIP_ER_COMPRESSED_DATA:
        why = "压缩包的结构前后不一致，文件不完整或已损坏";
        break;
    case ZIP_ER_CRC:
        why = "解压后的数据校验不符，文件已损坏";
        break;
    case ZIP_ER_ZLIB:
        why = "压缩数据已损坏，无法解压";
        break;
    case ZIP_ER_EOF:
        why = "文件意外结束，文件不完整";
        break;
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
        why = "读取文件时出错";
        break;
    case ZIP_ER_OPEN:
        why = "无法打开文件";
        break;
    case ZIP_ER_MEMORY:
        why = "内存不足";
        break;
    case ZIP_ER_MULTIDISK:
        why = "不支持分卷压缩包";
        break;
    case ZIP_ER_COMPNOTSUPP:
        why = "不支持这种压缩方式";
        break;
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        why = "压缩包已加密，请在Excel中取消密码后另存";
        break;
    default:
        why = "无法读取压缩包";
        break;
    }
    return QStringLiteral("%1（%2）")
        .arg(QString::fromUtf8(why), QString::fromUtf8(zip_error_strerror(error)));
}

// One entry of the archive, read in chunks. Reading stops at the first sign of a
// decompression bomb, whatever its header claims: more bytes than the header declares, more
// than the absolute limit, or, once past a size worth checking, far more bytes per packed
// byte than a spreadsheet's XML ever gives.
class ZipEntry
{
public:
    ZipEntry(zip_t *archive, zip_int64_t index, const QString &name, const ReadLimits &limits)
        : m_name(name)
        , m_limits(limits)
    {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, zip_uint64_t(index), 0, &st) == 0) {
            if (st.valid & ZIP_STAT_COMP_SIZE)
                m_packed = qint64(qMin<zip_uint64_t>(st.comp_size, zip_uint64_t(1) << 62));
            if (st.valid & ZIP_STAT_SIZE) {
                m_declared = qint64(qMin<zip_uint64_t>(st.size, zip_uint64_t(1) << 62));
                checkSize(m_declared);
            }
        }
        m_file = zip_fopen_index(archive, zip_uint64_t(index), 0);
        if (!m_file)
            throw DataError(QStringLiteral("无法读取工作簿中的 %1：%2")
                                .arg(name, zipErrorText(zip_get_error(archive))));
    }
    ~ZipEntry()
    {
        if (m_file)
            zip_fclose(m_file);
    }
    ZipEntry(const ZipEntry &) = delete;
    ZipEntry &operator=(const ZipEntry &) = delete;

    // The next chunk; empty at the end.
    QByteArray read()
    {
        QByteArray buf(chunkBytes, Qt::Uninitialized);
        const zip_int64_t n = zip_fread(m_file, buf.data(), zip_uint64_t(buf.size()));
        if (n < 0)
            throw DataError(QStringLiteral("工作簿中的 %1 已损坏，无法解压：%2")
                                .arg(m_name, zipErrorText(zip_file_get_error(m_file))));
        m_read += n;
        if (m_declared >= 0 && m_read > m_declared)
            throw DataError(
                QStringLiteral("工作簿中的 %1 解压后比压缩包记录的大小（%2 "
                               "字节）还多，已停止读取（文件已损坏或是恶意构造的压缩包）")
                    .arg(m_name)
                    .arg(m_declared));
        checkSize(m_read);
        buf.truncate(int(n));
        return buf;
    }

    QByteArray readAll()
    {
        QByteArray all;
        for (QByteArray part = read(); !part.isEmpty(); part = read())
            all += part;
        return all;
    }

private:
    void checkSize(qint64 unpacked) const
    {
        if (unpacked > m_limits.maxEntryBytes)
            throw DataError(QStringLiteral("工作簿中的 %1 解压后超过 %2 "
                                           "MB，已停止读取（文件可能已损坏或是恶意构造的压缩包）")
                                .arg(m_name, megabytes(m_limits.maxEntryBytes)));
        if (m_packed >= 0 && unpacked > m_limits.ratioCheckedAbove
            && unpacked / m_limits.maxRatio > m_packed)
            throw DataError(QStringLiteral("工作簿中的 %1 解压后是压缩大小的 %2 倍以上，"
                                           "远超正常的工作簿，已停止读取（可能是恶意构造的压缩包）")
                                .arg(m_name)
                                .arg(m_limits.maxRatio));
    }

    QString m_name;
    ReadLimits m_limits;
    qint64 m_declared = -1;
    qint64 m_packed = -1;
    qint64 m_read = 0;
    zip_file_t *m_file = nullptr;
};

DataError notWorkbook(const QString &why)
{
    return DataError(QStringLiteral("文件不是有效的Excel工作簿（.xlsx）：%1").arg(why));
}

void throwXmlError(const QXmlStreamReader &xml, const QString &entry)
{
    throw notWorkbook(
        QStringLiteral("%1 第 %2 行：%3").arg(entry).arg(xml.lineNumber()).arg(xml.errorString()));
}

// "BC12" -> 54 (0-based column); -1 when the reference holds no column letters.
int columnOfReference(QStringView ref)
{
    int col = 0;
    int letters = 0;
    for (QChar ch : ref) {
        const char16_t c = ch.unicode();
        if (c >= u'A' && c <= u'Z')
            col = col * 26 + (c - u'A' + 1);
        else if (c >= u'a' && c <= u'z')
            col = col * 26 + (c - u'a' + 1);
        else
            break;
        if (++letters > 3)
            return maxColumns;
    }
    return letters == 0 ? -1 : col - 1;
}

// What a parse of the sheet needs from the rest of the workbook; read-only while parsing.
struct SheetContext
{
    bool date1904 = false;
    QStringList shared;
    std::vector<bool> dateStyles; // by cell style index
};

// The rows of the sheet's XML, or of a piece of it that ends after a </row>.
class SheetParser
{
public:
    // `more` gives the next bytes, empty at the end. A fragment is a piece of the sheet's
    // rows: its end is the end of the piece, not a truncated document, and it is parsed
    // inside a <sheetData> of its own unless it is the start of the document.
    SheetParser(const SheetContext &context, std::function<QByteArray()> more, bool fragment,
        bool documentStart, qint64 lineOffset)
        : m_context(context)
        , m_more(std::move(more))
        , m_fragment(fragment)
        , m_lineOffset(lineOffset)
    {
        m_xml.setNamespaceProcessing(false);
        if (!documentStart)
            m_xml.addData(QByteArrayLiteral("<sheetData>"));
    }

    bool next(ImportRow &row);
    bool sheetDone() const { return m_sheetDone; }
    // Rows given before the first row with its own number: their numbers count from
    // setRowLine()'s, which a piece does not know.
    qsizetype relativeRows() const { return m_relativeRows; }
    // The number of the last row element, empty ones included; counted from
    // setRowLine()'s unless numbered().
    qint64 rowLine() const { return m_rowLine; }
    bool numbered() const { return m_numbered; }
    void setRowLine(qint64 line) { m_rowLine = line; }

private:
    void feed();
    void startCell();
    void endCell();
    [[noreturn]] void xmlError() const
    {
        throw notWorkbook(QStringLiteral("%1 第 %2 行：%3")
                              .arg(QStringLiteral("工作表"))
                              .arg(m_xml.lineNumber() + m_lineOffset)
                              .arg(m_xml.errorString()));
    }

    const SheetContext &m_context;
    std::function<QByteArray()> m_more;
    bool m_fragment;
    qint64 m_lineOffset;
    QXmlStreamReader m_xml;
    bool m_sheetDone = false;
    bool m_entryDone = false;
    bool m_numbered = false; // a row with its own number was seen
    qsizetype m_relativeRows = 0;

    // Where the parse of the sheet stands.
    qint64 m_rowLine = 0;
    int m_nextColumn = 0;
    ImportRow m_row;
    qsizetype m_rowWidth = 0; // cells of the widest row so far, reserved for the next
    bool m_inCell = false;
    int m_cellColumn = 0;
    enum class CellType { Number, Shared, Inline, FormulaText, Boolean, Error };
    CellType m_cellType = CellType::Number;
    int m_cellStyle = 0;
    bool m_hasFormula = false;
    bool m_hasValue = false;
    bool m_inValue = false;
    int m_inText = 0; // inside <t> of an inline string, outside phonetic runs
    int m_inPhonetic = 0;
    QString m_value;
};

// A piece's rows, parsed on a worker.
struct SheetPiece
{
    std::vector<ImportRow> rows;
    qsizetype relativeRows = 0;
    qint64 lastLine = 0;
    bool numbered = false;
    bool sheetDone = false;
};

class WorkbookReader : public TableReader
{
public:
    WorkbookReader(const QString &path, const ReadLimits &limits)
        : m_limits(limits)
    {
        int err = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
        if (!m_zip) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, err);
            const QString why = zipErrorText(&ze);
            zip_error_fini(&ze);
            throw notWorkbook(why);
        }
        try {
            openSheet();
        } catch (...) {
            zip_close(m_zip);
            throw;
        }
    }
    ~WorkbookReader() override
    {
        m_inFlight.clear(); // waits for the workers
        m_tail.reset();
        m_sheet.reset();
        zip_discard(m_zip);
    }

    bool next(ImportRow &row) override;

private:
    zip_int64_t locate(const QString &name) const
    {
        return zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    }
    QByteArray readEntry(const QString &name, bool required)
    {
        const zip_int64_t i = locate(name);
        if (i < 0) {
            if (required)
                throw notWorkbook(QStringLiteral("缺少 %1").arg(name));
            return {};
        }
        return ZipEntry(m_zip, i, name, m_limits).readAll();
    }
    void openSheet();
    void readSharedStrings();
    void readStyles(const QByteArray &data);

    zip_t *m_zip = nullptr;
    ReadLimits m_limits;
    SheetContext m_context;
    QString m_sheetName;
    std::unique_ptr<ZipEntry> m_sheet;

    // The sheet in pieces that end after a </row>, parsed on worker threads while the
    // next ones are read; what follows the last safe cut is parsed here as a stream.
    bool fillPieces();
    QByteArray m_pending; // read, not yet handed to a parser
    bool m_entryDone = false;
    bool m_firstPiece = true;
    qint64 m_pendingLineOffset = 0; // lines of the sheet before m_pending
    std::deque<std::future<SheetPiece>> m_inFlight;
    std::unique_ptr<SheetParser> m_tail;
    bool m_tailStarted = false;
    bool m_sheetEnded = false;
    std::vector<ImportRow> m_ready;
    size_t m_readyPos = 0;
    qint64 m_lastLine = 0; // of the last row element of the pieces taken so far
};

void WorkbookReader::openSheet()
{
    // The first sheet: the first <sheet> of the workbook, found through its relationship.
    const QByteArray workbook = readEntry(QStringLiteral("xl/workbook.xml"), true);
    QString firstId;
    {
        QXmlStreamReader xml(workbook);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"workbookPr") {
                const auto v = xml.attributes().value(QStringLiteral("date1904"));
                m_context.date1904 = v == u"1" || v == u"true";
            } else if (xml.name() == u"sheet" && firstId.isEmpty()) {
                for (const auto &a : xml.attributes()) {
                    if (a.name() == u"id")
                        firstId = a.value().toString();
                }
                m_sheetName = xml.attributes().value(QStringLiteral("name")).toString();
            }
        }
        if (xml.hasError())
            throwXmlError(xml, QStringLiteral("xl/workbook.xml"));
    }
    if (firstId.isEmpty())
        throw notWorkbook(QStringLiteral("工作簿中没有工作表"));

    QString target;
    {
        const QByteArray rels = readEntry(QStringLiteral("xl/_rels/workbook.xml.rels"), true);
        QXmlStreamReader xml(rels);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship"
                && xml.attributes().value(QStringLiteral("Id")) == firstId)
                target = xml.attributes().value(QStringLiteral("Target")).toString();
        }
        if (xml.hasError())
            throwXmlError(xml, QStringLiteral("xl/_rels/workbook.xml.rels"));
    }
    if (target.isEmpty())
        throw notWorkbook(QStringLiteral("找不到第一个工作表"));
    target = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;

    readSharedStrings();
    readStyles(readEntry(QStringLiteral("xl/styles.xml"), false));

    const zip_int64_t index = locate(target);
    if (index < 0)
        throw notWorkbook(QStringLiteral("缺少 %1").arg(target));
    m_sheet = std::make_unique<ZipEntry>(m_zip, index, target, m_limits);
}

void WorkbookReader::readSharedStrings()
{
    // Streamed: the table of a large sheet is big, and only its strings are kept.
    const QString name = QStringLiteral("xl/sharedStrings.xml");
    const zip_int64_t index = locate(name);
    if (index < 0)
        return;
    ZipEntry entry(m_zip, index, name, m_limits);
    QXmlStreamReader xml;
    bool entryDone = false;
    QString current;
    bool inItem = false;
    int inText = 0;
    int phonetic = 0;
    for (;;) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::Invalid
            && xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !entryDone) {
            const QByteArray chunk = entry.read();
            if (chunk.isEmpty())
                entryDone = true;
            else
                xml.addData(chunk);
            continue;
        }
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)
            break;
        switch (token) {
        case QXmlStreamReader::StartElement:
            if (xml.name() == u"si") {
                inItem = true;
                current.clear();
            } else if (xml.name() == u"rPh") {
                ++phonetic;
            } else if (xml.name() == u"t" && inItem && phonetic == 0) {
                ++inText;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (xml.name() == u"si") {
                current.squeeze();
                m_context.shared << std::exchange(current, QString());
                inItem = false;
            } else if (xml.name() == u"rPh") {
                --phonetic;
            } else if (xml.name() == u"t" && inText > 0) {
                --inText;
            }
            break;
        case QXmlStreamReader::Characters:
            if (inText > 0)
                current += xml.text();
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        throwXmlError(xml, QStringLiteral("xl/sharedStrings.xml"));
}

void WorkbookReader::readStyles(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    QXmlStreamReader xml(data);
    QHash<int, QString> codes;
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const auto t = xml.readNext();
        if (t == QXmlStreamReader::StartElement) {
            const auto attrs = xml.attributes();
            if (xml.name() == u"numFmt") {
                codes.insert(attrs.value(QStringLiteral("numFmtId")).toInt(),
                    attrs.value(QStringLiteral("formatCode")).toString());
            } else if (xml.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (xml.name() == u"xf" && inCellXfs) {
                const int id = attrs.value(QStringLiteral("numFmtId")).toInt();
                m_context.dateStyles.push_back(isDateFormat(id, codes.value(id)));
            }
        } else if (t == QXmlStreamReader::EndElement && xml.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    if (xml.hasError())
        throwXmlError(xml, QStringLiteral("xl/styles.xml"));
}

void SheetParser::feed()
{
    const QByteArray chunk = m_more();
    if (chunk.isEmpty())
        m_entryDone = true;
    else
        m_xml.addData(chunk);
}

void SheetParser::startCell()
{
    // One pass over the few attributes of a cell, each name a single letter.
    QStringView ref;
    QStringView t;
    QStringView style;
    const QXmlStreamAttributes attrs = m_xml.attributes();
    for (const QXmlStreamAttribute &a : attrs) {
        const QStringView name = a.qualifiedName();
        if (name.size() != 1)
            continue;
        if (name[0] == u'r')
            ref = a.value();
        else if (name[0] == u't')
            t = a.value();
        else if (name[0] == u's')
            style = a.value();
    }
    const int col = ref.isEmpty() ? m_nextColumn : columnOfReference(ref);
    if (col < 0 || col >= maxColumns)
        throw notWorkbook(QStringLiteral("第 %1 行有无效的单元格位置“%2”").arg(m_rowLine).arg(ref));
    m_cellColumn = col;
    m_nextColumn = col + 1;
    m_cellType = t == u"s"  ? CellType::Shared
        : t == u"inlineStr" ? CellType::Inline
        : t == u"str"       ? CellType::FormulaText
        : t == u"b"         ? CellType::Boolean
        : t == u"e"         ? CellType::Error
                            : CellType::Number;
    m_cellStyle = style.toInt();
    m_hasFormula = false;
    m_hasValue = false;
    m_value.resize(0); // keeps its buffer for the next cell
    m_inCell = true;
}

void SheetParser::endCell()
{
    m_inCell = false;
    ImportCell cell;
    if (m_cellType == CellType::Shared || m_cellType == CellType::Inline
        || m_cellType == CellType::FormulaText) {
        if (m_cellType == CellType::Shared) {
            bool ok = false;
            const int i = QStringView(m_value).trimmed().toInt(&ok);
            if (!ok || i < 0 || i >= m_context.shared.size())
                throw notWorkbook(QStringLiteral("第 %1 行引用了不存在的共享文本").arg(m_rowLine));
            // The table's own string, shared rather than copied.
            if (!m_context.shared.at(i).isEmpty()) {
                cell.kind = ImportCell::Text;
                cell.text = m_context.shared.at(i);
            }
        } else if (m_cellType == CellType::FormulaText && m_hasFormula && !m_hasValue) {
            cell.kind = ImportCell::Error;
            cell.text = QStringLiteral("公式没有计算结果（请在Excel中重新计算并保存）");
        } else if (!m_value.isEmpty()) {
            cell.kind = ImportCell::Text;
            // A copy, so that m_value keeps its buffer for the next cell.
            cell.text = QString(m_value.constData(), m_value.size());
        }
    } else if (m_cellType == CellType::Boolean) {
        cell.kind = ImportCell::Boolean;
        cell.text = m_value.trimmed() == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    } else if (m_cellType == CellType::Error) {
        cell.kind = ImportCell::Error;
        cell.text = QStringLiteral("单元格是错误值 %1").arg(m_value.trimmed());
    } else if (!m_hasValue || m_value.trimmed().isEmpty()) {
        if (m_hasFormula) {
            cell.kind = ImportCell::Error;
            cell.text = QStringLiteral("公式没有计算结果（请在Excel中重新计算并保存）");
        }
    } else {
        const bool isDate = m_cellStyle >= 0 && size_t(m_cellStyle) < m_context.dateStyles.size()
            && m_context.dateStyles[size_t(m_cellStyle)];
        // The cell's own decimal text ("1234.5"): the conversions that follow check it.
        cell.kind = ImportCell::Number;
        cell.text = QStringView(m_value).trimmed().toString();
        if (isDate) {
            bool ok = false;
            const double v = cell.text.toDouble(&ok);
            cell.date = ok ? spreadsheetDate(v, m_context.date1904) : QDate();
            if (cell.date.isValid()) {
                cell.kind = ImportCell::Date;
                cell.text = isoDateText(cell.date);
            } else {
                cell.kind = ImportCell::Error;
                cell.text = QStringLiteral("“%1”不是有效的日期").arg(cell.text);
            }
        } else if (cell.text.size() > 15) {
            // Binary noise of a computed value ("0.30000000000000004") shortened.
            bool ok = false;
            const double v = cell.text.toDouble(&ok);
            if (ok)
                cell.text = QString::number(v, 'g', 15);
        }
    }
    if (cell.kind == ImportCell::Empty)
        return;
    while (m_row.cells.size() <= m_cellColumn)
        m_row.cells.append(ImportCell {});
    m_row.cells[m_cellColumn] = std::move(cell);
}

bool SheetParser::next(ImportRow &row)
{
    while (!m_sheetDone) {
        const auto t = m_xml.readNext();
        switch (t) {
        case QXmlStreamReader::Invalid:
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
                if (!m_entryDone) {
                    feed();
                    break;
                }
                if (m_fragment)
                    return false;
            }
            xmlError();
        case QXmlStreamReader::EndDocument:
            m_sheetDone = true;
            break;
        case QXmlStreamReader::StartElement: {
            const auto name = m_xml.name();
            if (name == u"row") {
                const auto r = m_xml.attributes().value(QStringLiteral("r"));
                m_rowLine = r.isEmpty() ? m_rowLine + 1 : r.toLongLong();
                m_numbered = m_numbered || !r.isEmpty();
                if (m_rowLine <= 0)
                    throw notWorkbook(QStringLiteral("无效的行号“%1”").arg(r));
                m_nextColumn = 0;
                m_row.cells.clear();
                m_row.cells.reserve(m_rowWidth);
            } else if (name == u"c") {
                startCell();
            } else if (m_inCell && name == u"v") {
                m_inValue = true;
                m_hasValue = true;
            } else if (m_inCell && name == u"f") {
                m_hasFormula = true;
            } else if (m_inCell && name == u"rPh") {
                ++m_inPhonetic;
            } else if (m_inCell && name == u"t" && m_inPhonetic == 0) {
                ++m_inText;
                m_hasValue = true;
            }
            break;
        }
        case QXmlStreamReader::EndElement: {
            const auto name = m_xml.name();
            if (name == u"v") {
                m_inValue = false;
            } else if (name == u"t" && m_inText > 0) {
                --m_inText;
            } else if (name == u"rPh" && m_inPhonetic > 0) {
                --m_inPhonetic;
            } else if (name == u"c" && m_inCell) {
                endCell();
            } else if (name == u"row") {
                if (!m_row.cells.isEmpty()) {
                    m_rowWidth = qMax(m_rowWidth, m_row.cells.size());
                    if (!m_numbered)
                        ++m_relativeRows;
                    row.line = m_rowLine;
                    row.cells = std::move(m_row.cells);
                    m_row.cells.clear();
                    return true;
                }
            } else if (name == u"sheetData") {
                m_sheetDone = true;
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (m_inValue || m_inText > 0)
                m_value += m_xml.text();
            break;
        default:
            break;
        }
    }
    return false;
}

namespace {
// Bytes of the sheet per piece, and pieces parsed at once.
constexpr qsizetype pieceBytes = qsizetype(256) << 10;
size_t parallelPieces()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<size_t>(cores > 2 ? cores - 2 : 1, 1, 4);
}

// Whether the piece can be parsed on its own: nothing in it that could hold a "</row>"
// that is no end of a row (comments, CDATA, processing instructions, a document type),
// and, at the start of the document, an XML declaration of UTF-8 or of no encoding.
bool isSafePiece(const QByteArray &bytes, qsizetype end, bool documentStart)
{
    const QByteArrayView piece(bytes.constData(), end);
    qsizetype from = 0;
    if (documentStart && piece.startsWith("<?xml")) {
        from = piece.indexOf("?>");
        if (from < 0)
            return false;
        const QByteArray declaration = piece.first(from).toByteArray().toLower();
        if (declaration.contains("encoding") && !declaration.contains("utf-8"))
            return false;
    } else if (documentStart && !piece.startsWith("<")) {
        return false; // a byte-order mark or another encoding
    }
    return piece.indexOf("<!", from) < 0 && piece.indexOf("<?", from) < 0;
}
} // namespace

bool WorkbookReader::fillPieces()
{
    while (m_inFlight.size() < parallelPieces() && !m_tail) {
        while (m_pending.size() < pieceBytes && !m_entryDone) {
            QByteArray chunk = m_sheet->read();
            if (chunk.isEmpty())
                m_entryDone = true;
            else
                m_pending += chunk;
        }
        const qsizetype cut = m_entryDone ? -1 : m_pending.lastIndexOf("</row>");
        if (cut < 0 || !isSafePiece(m_pending, cut + 6, m_firstPiece)) {
            // The rest as one stream: what is read, then the entry to its end.
            auto bytes = std::make_shared<QByteArray>(std::move(m_pending));
            ZipEntry *entry = m_entryDone ? nullptr : m_sheet.get();
            m_tail = std::make_unique<SheetParser>(
                m_context,
                [bytes, entry]() mutable {
                    if (!bytes->isEmpty())
                        return std::exchange(*bytes, QByteArray());
                    return entry ? entry->read() : QByteArray();
                },
                false, m_firstPiece, m_pendingLineOffset);
            m_pending.clear();
            break;
        }
        auto piece = std::make_shared<QByteArray>(m_pending.left(cut + 6));
        m_pending.remove(0, cut + 6);
        const bool documentStart = std::exchange(m_firstPiece, false);
        const qint64 lineOffset = m_pendingLineOffset;
        m_pendingLineOffset += piece->count('\n');
        m_inFlight.push_back(
            std::async(std::launch::async, [this, piece, documentStart, lineOffset] {
                SheetParser parser(
                    m_context, [piece] { return std::exchange(*piece, QByteArray()); }, true,
                    documentStart, lineOffset);
                SheetPiece result;
                ImportRow row;
                while (parser.next(row))
                    result.rows.push_back(std::move(row));
                result.relativeRows = parser.relativeRows();
                result.lastLine = parser.rowLine();
                result.numbered = parser.numbered();
                result.sheetDone = parser.sheetDone();
                return result;
            }));
    }
    return !m_inFlight.empty() || m_tail;
}

bool WorkbookReader::next(ImportRow &row)
{
    for (;;) {
        if (m_readyPos < m_ready.size()) {
            row = std::move(m_ready[m_readyPos++]);
            return true;
        }
        if (m_sheetEnded)
            return false;
        if (!m_inFlight.empty()) {
            SheetPiece piece = m_inFlight.front().get();
            m_inFlight.pop_front();
            // Rows without a number of their own follow the previous piece's last row.
            const qint64 base = m_lastLine;
            for (qsizetype i = 0; i < piece.relativeRows; ++i)
                piece.rows[size_t(i)].line += base;
            m_lastLine = piece.numbered ? piece.lastLine : base + piece.lastLine;
            m_ready = std::move(piece.rows);
            m_readyPos = 0;
            if (piece.sheetDone) {
                m_sheetEnded = true;
                m_inFlight.clear();
                m_tail.reset();
            } else {
                fillPieces();
            }
            continue;
        }
        if (m_tail) {
            if (!m_tailStarted) {
                m_tail->setRowLine(m_lastLine);
                m_tailStarted = true;
            }
            if (m_tail->next(row))
                return true;
            m_sheetEnded = true;
            return false;
        }
        if (!fillPieces())
            return false;
    }
}

} // namespace

bool isDateFormat(int id, const QString &code)
{
    // A built-in format unless the workbook gives the id a code of its own.
    if (code.isEmpty())
        return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47)
            || (id >= 50 && id <= 58);
    // Read token by token: quoted text, escaped and padding characters, and bracketed parts
    // other than elapsed time show no date.
    const QStringView c(code);
    for (qsizetype i = 0; i < c.size(); ++i) {
        const char16_t u = c.at(i).toLower().unicode();
        auto startsHere = [&](QStringView word) {
            return c.mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0;
        };
        if (u == u'"') {
            const qsizetype end = c.indexOf(u'"', i + 1);
            if (end < 0)
                return false;
            i = end;
        } else if (u == u'\\' || u == u'_' || u == u'*') {
            ++i; // the next character is shown as it is, or pads
        } else if (u == u'[') {
            const qsizetype end = c.indexOf(u']', i + 1);
            if (end < 0)
                return false;
            // [h], [mm], [ss] are elapsed time; [Red], [$-804], [>100], [DBNum1] are not.
            const QStringView inside = c.sliced(i + 1, end - i - 1);
            const char16_t first = inside.isEmpty() ? 0 : inside.front().toLower().unicode();
            bool elapsed = first == u'h' || first == u'm' || first == u's';
            for (QChar ch : inside)
                elapsed = elapsed && ch.toLower() == QChar(first);
            if (elapsed)
                return true;
            i = end;
        } else if (startsHere(u"General")) {
            i += 6;
        } else if (u == u'e' && i + 1 < c.size() && (c.at(i + 1) == u'+' || c.at(i + 1) == u'-')) {
            ++i; // the exponent of a scientific format
        } else if (u == u'd' || u == u'm' || u == u'y' || u == u'h' || u == u's' || u == u'e') {
            return true; // day, month or minute, year, hour, second, era year
        } else if (startsHere(u"AM/PM") || startsHere(u"A/P")) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<TableReader> openWorkbook(const QString &path, const ReadLimits &limits)
{
    return std::make_unique<WorkbookReader>(path, limits);
}

} // namespace exchange
