// Parts the lookup lists editor and the custodian list window build alike.
#pragma once

class DataGrid;
class QFrame;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace masterdata {

// The green panel "Panel1" with the list grid "DBGrid1" on it.
struct GridPanel
{
    QFrame *panel;
    DataGrid *grid;
};
GridPanel greenGridPanel(QWidget *window);

// The buttons 增加, 删除, 退出 (BitBtn1 to BitBtn3) in a column with room below them.
struct ListButtons
{
    QPushButton *add;
    QPushButton *remove;
    QPushButton *exit;
    QVBoxLayout *column;
};
ListButtons listButtons(QWidget *window);

} // namespace masterdata
