// The cell painter of the data grids: the current row in green with red text, the other
// cells with orange lines along their bottom and right edges.
#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

class QAbstractItemView;

class GridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit GridDelegate(QAbstractItemView *view);

    static QColor selectedFill() { return QColor(100, 255, 100); }
    static QColor selectedText() { return QColor(255, 50, 50); }
    static QColor lineColour() { return QColor(255, 150, 50); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    // The editor open in the grid, if any (so that the grid can post a pending edit).
    QWidget *openEditor() const { return m_editor; }

private:
    QAbstractItemView *m_view;
    mutable QPointer<QWidget> m_editor;
};
