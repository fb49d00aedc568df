// Import of depreciation events from a workbook or CSV file: monthly workloads, impairment
// entries and methods of existing assets, each row checked, all rows stored or none.
#pragma once

#include "exchange/assetimport.h"

#include <QList>
#include <QString>

class Connection;

namespace exchange {

enum class EventKind { Workload, Impairment, Method };

struct EventImportSummary
{
    qint64 rows = 0; // rows of data in the file
    qint64 stored = 0; // rows stored
    QList<ImportProblem> errors; // the first ImportSummary::maxListed
    qint64 errorCount = 0;
};

// Reads `path`: a header row naming 编号 or 代码 (a 代码 must name one asset only) and the
// kind's columns (工作量: 年月, 工作量; 减值: 日期, 金额, 原因; 方法: 折旧方法, 日期,
// 预计总工作量, 工作量单位), then one row per entry. With `store`, stores every row in one
// transaction when no row has an error, recording `op` as the operator. Throws DataError
// for a file that cannot be read, holds no rows or lacks a required column.
EventImportSummary importEvents(
    Connection &db, const QString &path, EventKind kind, const QString &op, bool store = true);

// Lines of text for the summary: rows, stored, errors ("第 3 行，金额：…").
QStringList eventSummaryLines(const EventImportSummary &summary);

} // namespace exchange
