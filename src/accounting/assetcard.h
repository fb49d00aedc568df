// The asset card (固定资产卡片): one asset's particulars, its depreciation position and its
// lending and repair records, laid out on A4 pages for the preview, the printer and PDF.
#pragma once

#include "reports/reportengine.h"

#include <QString>
#include <vector>

class Connection;
class DataGrid;

namespace accounting {

inline constexpr const char *cardTitle = "固定资产卡片";

// The card's paper: A4 portrait with the depreciation list's margins.
reports::ReportLayout cardLayout();
// The pages of the card of the asset with key 编号 `key`, its depreciation position for the
// month (year, month) by the depreciation function; its pages are numbered "第 n 页 / 共 N 页"
// counting from `firstPage`.
// Throws DataError when there is no such asset.
std::vector<std::vector<reports::Item>> cardPages(
    Connection &db, qint64 key, qint64 year, int month, int firstPage = 1);
reports::ReportDocument assetCard(Connection &db, qint64 key, qint64 year, int month);

// The cards of every asset whose 代码 is `code`, in register order, one after the other.
struct CardSet
{
    int assets = 0;
    reports::ReportDocument document;
};
CardSet cardsOfCode(Connection &db, const QString &code, qint64 year, int month);

// Adds "资产卡片" to a register grid's context menu: the card of the grid's current asset, for
// the current month, in a new preview window.
void addAssetCardAction(DataGrid *grid, Connection &db);

} // namespace accounting
