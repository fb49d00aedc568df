// The green grid panel and the button column of the two list windows.
#include "masterdata/masterdatashared.h"

#include "widgets/buttons.h"
#include "widgets/datagrid.h"

#include <QFrame>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace masterdata {

namespace {
// The size is a minimum, so a layout may still make the button larger.
QPushButton *tallButton(const QString &caption, const char *name, QWidget *parent)
{
    QPushButton *button = makeButton(parent, name, caption);
    button->setMinimumSize(75, 60);
    return button;
}
} // namespace

// The panel is a child of the window and the grid a child of the panel, so neither needs deleting
// by the caller. The caller still has to put the panel into a layout.
GridPanel greenGridPanel(QWidget *window)
{
    auto *panel = new QFrame(window);
    panel->setObjectName(QStringLiteral("Panel1"));
    // Without this a plain child frame does not paint its palette's Window colour, and the green
    // would not show.
    panel->setAutoFillBackground(true);
    QPalette green = panel->palette();
    green.setColor(QPalette::Window, QColor(0, 128, 0));
    panel->setPalette(green);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(6, 6, 6, 6);
    auto *grid = new DataGrid(panel);
    grid->setObjectName(QStringLiteral("DBGrid1"));
    panelLayout->addWidget(grid);
    return { panel, grid };
}

// The buttons belong to the window, but the column has no parent until the caller adds it to a
// layout.
ListButtons listButtons(QWidget *window)
{
    ListButtons buttons;
    buttons.add = tallButton(QStringLiteral("增加"), "BitBtn1", window);
    buttons.remove = tallButton(QStringLiteral("删除"), "BitBtn2", window);
    buttons.exit = tallButton(QStringLiteral("退出"), "BitBtn3", window);
    buttons.column = new QVBoxLayout;
    buttons.column->addWidget(buttons.add);
    buttons.column->addWidget(buttons.remove);
    buttons.column->addWidget(buttons.exit);
    buttons.column->addStretch();
    return buttons;
}

} // namespace masterdata
