// The cell painter of the data grids.
#include "widgets/griddelegate.h"

#include <QAbstractItemView>
#include <QPainter>

GridDelegate::GridDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
{ }

void GridDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The current row counts as the selected one, whether or not the grid has the focus,
    // so the colouring follows the dataset's cursor.
    const bool selectedRow
        = m_view->currentIndex().isValid() && m_view->currentIndex().row() == index.row();

    QStyleOptionViewItem plain(option);
    if (selectedRow)
        plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);

    const QRect r = option.rect;
    painter->save();
    if (selectedRow) {
        painter->setClipRect(r);
        painter->fillRect(r, selectedFill());
        painter->setPen(selectedText());
        painter->setFont(option.font);
        const QRect textRect = r.adjusted(2, 2, 0, 0);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
            index.data(Qt::DisplayRole).toString());
    } else {
        painter->setPen(QPen(lineColour(), 1));
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->drawLine(r.topRight(), r.bottomRight());
    }
    painter->restore();
}

QWidget *GridDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    m_editor = editor;
    return editor;
}
