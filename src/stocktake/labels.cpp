// Label layout, QR codes through libqrencode, and the labels of a grid's rows.
#include "stocktake/labels.h"

#include "reports/previewform.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"

#include <QInputDialog>
#include <QItemSelectionModel>
#include <qrencode.h>

#include <algorithm>
#include <memory>
#include <numeric>

namespace labels {

// Turns asset rows into pages of labels, each with its texts and a QR code, measured in
// millimetres. labelsFromRows copies the texts out of a dataset; labelDocument then splits the
// labels into pages by the stock's capacity, and each gets its place from labelRect.
// printGridLabels drives this path from a grid, asking for stock and rows before it opens a
// preview. The stock and report layouts are function-local statics, built once and returned by
// reference.
const StockLayout &stockLayout(Stock stock)
{
    // The A4 sheet's 24 labels fill its width; the 296 mm of their height leave 0.5 mm above.
    static const StockLayout a4 { QStringLiteral("A4 标签纸（3 × 8 张，70 × 37 mm）"),
        QSizeF(210, 297), QMarginsF(0, 0.5, 0, 0.5), 3, 8, QSizeF(70, 37) };
    static const StockLayout single { QStringLiteral("单张标签（60 × 40 mm，标签打印机）"),
        QSizeF(60, 40), QMarginsF(), 1, 1, QSizeF(60, 40) };
    return stock == Stock::A4Sheet ? a4 : single;
}

// Encodes the UTF-8 bytes and returns size × size modules, row by row, 1 for dark and 0 for light.
// Empty text returns early with a default QrCode, since the library refuses empty data and that
// would be reported as a text too long.
QrCode encodeQr(const QString &text)
{
    QrCode code;
    if (text.isEmpty())
        return code;
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the library pick the smallest symbol that holds the data at error correction
    // level M, so the module count varies with the length of the text.
    QRcode *qr = QRcode_encodeData(int(bytes.size()),
        reinterpret_cast<const unsigned char *>(bytes.constData()), 0, QR_ECLEVEL_M);
    if (!qr)
        throw DataError(QStringLiteral("代码“%1”太长，无法生成二维码").arg(text.left(40)));
    code.size = qr->width;
    code.modules.resize(qsizetype(qr->width) * qr->width);
    // The library keeps flags about the symbol's structure in the upper bits of each byte; only
    // the lowest bit is the module's colour.
    for (qsizetype i = 0; i < code.modules.size(); ++i)
        code.modules[i] = char(qr->data[i] & 1);
    // The symbol belongs to the caller, and its modules have been copied by now.
    QRcode_free(qr);
    return code;
}

// `index` is 0-based within one page and runs left to right, then down. On the A4 sheet index 10
// is column 1, row 3, so its corner lies at 70 mm and 0.5 + 3 × 37 = 111.5 mm.
QRectF labelRect(const StockLayout &layout, int index)
{
    const int column = index % layout.columns;
    const int row = index / layout.columns;
    return QRectF(layout.margins.left() + column * layout.label.width(),
        layout.margins.top() + row * layout.label.height(), layout.label.width(),
        layout.label.height());
}

// Both layouts are made on the first call, whichever stock is asked for. The paper comes from
// stockLayout, so the page size and the label grid cannot drift apart.
const reports::ReportLayout &reportLayout(Stock stock)
{
    static const auto make = [](Stock s) {
        reports::ReportLayout l;
        l.name = QStringLiteral("资产标签");
        l.paper = stockLayout(s).paper;
        l.titlePoints = 9;
        l.bodyPoints = 8;
        return l;
    };
    static const reports::ReportLayout a4 = make(Stock::A4Sheet);
    static const reports::ReportLayout single = make(Stock::Single60x40);
    return stock == Stock::A4Sheet ? a4 : single;
}

namespace {

// One label's items: the organisation on top, four lines of particulars beside the QR code.
void addLabelItems(
    std::vector<reports::Item> &items, const QRectF &r, const Label &label, bool outline)
{
    using reports::Item;
    if (outline) // a faint guide on the preview and on plain paper; the sheet is pre-cut
        items.push_back({ Item::Box, r, QString() });
    // The code keeps its quiet zone clear of the label's edge (and outline) and of the texts.
    const double qrLeft = r.right() - labelEdgeMm - quietZoneMm - qrSideMm;
    const double textLeft = r.left() + 3;
    // The texts end one quiet zone before the code; widening them past that would put print where
    // scanners need blank paper.
    const double textWidth = qrLeft - quietZoneMm - textLeft;
    const QrCode qr = encodeQr(label.code);
    // An asset without a code still gets its label, just with no matrix on it.
    if (qr.size > 0) {
        Item m { Item::Matrix,
            QRectF(qrLeft, r.top() + (r.height() - qrSideMm) / 2, qrSideMm, qrSideMm), QString() };
        m.size = qr.size;
        m.modules = qr.modules;
        items.push_back(std::move(m));
    }
    // The text block counts as 30 mm high and is centred: 3.5 mm is left above it on a 37 mm
    // label, 5 mm on a 40 mm one.
    const double top = r.top() + (r.height() - 30) / 2;
    items.push_back({ Item::Text, QRectF(textLeft, top, textWidth, 0), label.organisation,
        reports::ItemFont::Title });
    const QString lines[4] = { QStringLiteral("代码：") + label.code,
        QStringLiteral("名称：") + label.name, QStringLiteral("部门：") + label.department,
        QStringLiteral("入帐：") + label.bookedOn };
    // The lines start 7, 13, 19 and 25 mm below the block's top, so a fifth would start at 31 mm,
    // outside the 30 mm reckoned above.
    for (int i = 0; i < 4; ++i)
        items.push_back({ Item::Text, QRectF(textLeft, top + 7 + i * 6, textWidth, 0), lines[i] });
}

} // namespace

reports::ReportDocument labelDocument(Stock stock, const QList<Label> &labels)
{
    const StockLayout &sheet = stockLayout(stock);
    std::vector<std::vector<reports::Item>> pages;
    for (int i = 0; i < labels.size(); ++i) {
        // A page is opened before its first label is added, so pages.back() below is valid. With
        // 24 to a sheet, the 25th label (i = 24) opens page two and takes place 0.
        if (i % sheet.perPage() == 0)
            pages.emplace_back();
        addLabelItems(pages.back(), labelRect(sheet, i % sheet.perPage()), labels.at(i),
            stock == Stock::A4Sheet);
    }
    if (pages.empty())
        pages.emplace_back(); // nothing to print still shows one empty sheet
    return reports::ReportDocument(reportLayout(stock), std::move(pages));
}

// Takes the first row's name; an empty table gives an empty name rather than an error.
QString organisationName(Connection &db)
{
    Dataset info(db, QStringLiteral("select [用户名称] from [用户信息]"));
    info.open();
    const QString name = info.isEmpty() ? QString() : info.textAt(0, 0);
    info.close();
    return name;
}

// `list` must be open and `rows` must hold its 0-based record numbers; labels come out in the
// order of `rows`. Columns are found by name, so their order in the query is free, and a column
// the list lacks gives empty text.
QList<Label> labelsFromRows(
    const Dataset &list, const QList<int> &rows, const QString &organisation)
{
    const int code = list.columnIndex(QStringLiteral("代码"));
    const int name = list.columnIndex(QStringLiteral("名称"));
    const int department = list.columnIndex(QStringLiteral("使用部门"));
    const int booked = list.columnIndex(QStringLiteral("入帐日期"));
    auto text
        = [&](int row, int column) { return column < 0 ? QString() : list.textAt(row, column); };
    QList<Label> labels;
    labels.reserve(rows.size());
    for (int row : rows)
        labels.append({ organisation, text(row, code), text(row, name), text(row, department),
            text(row, booked) });
    return labels;
}

void printGridLabels(DataGrid &grid, Connection &db, QWidget *owner)
{
    Dataset *list = grid.dataset();
    if (!list || !list->isOpen() || list->isEmpty()) {
        Dialogs::warning(
            owner, QStringLiteral("提示信息"), QStringLiteral("列表中没有资产，无法打印标签！"));
        return;
    }
    QList<int> selected;
    if (QItemSelectionModel *s = grid.selectionModel()) {
        for (const QModelIndex &index : s->selectedRows())
            selected.append(index.row());
    }
    // Selected rows may come in the order they were clicked; sorting puts the labels in list
    // order.
    std::sort(selected.begin(), selected.end());
    QList<int> all(list->recordCount());
    std::iota(all.begin(), all.end(), 0);

    // Which stock, and the selected rows or every listed row.
    struct Choice
    {
        Stock stock;
        bool selectedOnly;
    };
    // `choices` and `items` grow in step, so an index into one fits the other. With 2 of 10 rows
    // selected there are four entries, selection before full list for each stock; with none
    // selected, two.
    QList<Choice> choices;
    QStringList items;
    for (Stock stock : { Stock::A4Sheet, Stock::Single60x40 }) {
        if (!selected.isEmpty()) {
            choices.append({ stock, true });
            items << QStringLiteral("%1：选中的 %2 项")
                         .arg(stockLayout(stock).name)
                         .arg(selected.size());
        }
        choices.append({ stock, false });
        items
            << QStringLiteral("%1：列出的全部 %2 项").arg(stockLayout(stock).name).arg(all.size());
    }
    QInputDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("LabelChoiceDialog"));
    dialog.setWindowTitle(QStringLiteral("打印标签"));
    dialog.setLabelText(QStringLiteral("请选择标签纸和要打印的资产："));
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    if (Dialogs::showModal(&dialog) != QDialog::Accepted)
        return;
    // The dialog returns the chosen text, not its index. Stock name and wording differ between
    // entries, so the text finds exactly one of them.
    const qsizetype chosen = items.indexOf(dialog.textValue());
    if (chosen < 0)
        return;
    const Choice &c = choices.at(chosen);
    // The labels are built in full before the preview opens, so a code too long to encode throws
    // here and no window appears.
    auto document = std::make_shared<const reports::ReportDocument>(labelDocument(
        c.stock, labelsFromRows(*list, c.selectedOnly ? selected : all, organisationName(db))));
    Dialogs::showAndWait(new TMivoPreview(std::move(document), {}, owner));
}

} // namespace labels
