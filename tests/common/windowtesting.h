// Test helpers that drive windows as the operator does and read the register rows back.
#pragma once

#include "fixture.h"
#include "widgets/datagrid.h"

#include <QRect>
#include <QStringList>
#include <QTest>
#include <QVariantMap>

// Types text as key presses; QTest::keyClicks only takes Latin-1 characters.
inline void typeText(QWidget *widget, const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const int len = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString piece = text.mid(i, len);
        i += len - 1;
        if (piece.size() == 1 && piece[0].unicode() < 0x80)
            QTest::keyClick(widget, piece[0].toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, piece, Qt::NoModifier);
    }
}

// A mouse click in the middle of one cell of a grid.
inline void clickCell(DataGrid *grid, int row, int column)
{
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

// Adds an asset with the given name and columns (others defaulted) and returns its 编号.
inline qint64 addNamedAsset(TestFolder &folder, const QString &name, const QVariantMap &more = {})
{
    QVariantMap columns = more;
    columns.insert(QStringLiteral("名称"), name);
    return folder.addAsset(columns);
}

// The stored row of one asset, columns joined by "|".
inline QStringList assetRow(TestFolder &folder, qint64 bh)
{
    return folder.rows(QStringLiteral("select * from [固定资产] where [编号]=%1").arg(bh));
}
