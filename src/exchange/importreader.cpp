// Opening a table file for the import by its content, and the date conversions the readers
// and the row checks share.
#include "exchange/importreader.h"

#include "exchange/csvreader.h"
#include "exchange/sheetreader.h"
#include "store/errors.h"

#include <QFile>
#include <QFileInfo>

namespace exchange {

// Chooses a reader for a table file from its leading bytes, and turns serial day numbers into
// dates and dates into text. The workbook parser calls spreadsheetDate for a date-styled number
// and, if the result is valid, isoDateText. It does so from several worker threads at once, so
// neither may keep shared state.
QDate spreadsheetDate(double serial, bool system1904)
{
    // Written as a negation so that NaN fails too; the cast below needs a finite value in range.
    if (!(serial >= 0) || serial > 2958465.0)
        return {};
    const qint64 day = qint64(serial);
    if (system1904)
        return QDate(1904, 1, 1).addDays(day);
    if (day < 1 || day == 60)
        return {};
    // Two bases step over the missing day 60: 59 gives 1900-02-28, 61 gives 1900-03-01.
    return QDate(1899, 12, day < 60 ? 31 : 30).addDays(day);
}

QString isoDateText(QDate date)
{
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    if (!date.isValid() || y < 1 || y > 9999)
        return date.toString(Qt::ISODate);
    const char16_t text[10] = { char16_t(u'0' + y / 1000), char16_t(u'0' + y / 100 % 10),
        char16_t(u'0' + y / 10 % 10), char16_t(u'0' + y % 10), u'-', char16_t(u'0' + m / 10),
        char16_t(u'0' + m % 10), u'-', char16_t(u'0' + d / 10), char16_t(u'0' + d % 10) };
    return QString(reinterpret_cast<const QChar *>(text), 10);
}

std::unique_ptr<TableReader> openTable(const QString &path, const ReadLimits &limits)
{
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        throw DataError(QStringLiteral("无法打开文件 %1：%2").arg(path, probe.errorString()));
    const QByteArray magic = probe.read(8);
    probe.close();
    // The second signature is that of a zip without entries.
    if (magic.startsWith("PK\x03\x04") || magic.startsWith("PK\x05\x06"))
        return openWorkbook(path, limits);
    if (magic.startsWith("\xD0\xCF\x11\xE0"))
        throw DataError(QStringLiteral(
            "不支持旧的Excel 97-2003格式（.xls），请在Excel中另存为 .xlsx 或 CSV 后再导入"));
    // Reached only without a zip signature, so a misnamed file is refused instead of being parsed
    // as CSV.
    if (QFileInfo(path).suffix().compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) == 0)
        throw DataError(
            QStringLiteral("文件不是有效的Excel工作簿（.xlsx）：文件内容不是zip压缩包"));
    return openCsv(path, limits);
}

} // namespace exchange
