// The operators and permission editor: its two grids, the check box over the permission
// cell, writing back, deleting operators and opening the new-operator dialog.
#include "access/permissioneditorform.h"

#include "access/operatoraddform.h"
#include "store/dataset.h"
#include "store/statement.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString permissionName = QStringLiteral("操作权限");
const QString permissionSql
    = QStringLiteral("select [操作人员],[系统功能类别],[系统功能名称],[操作权限] from "
                     "[工作人员操作权限] where [操作人员]=:czry");
const QList<int> operatorWidths = { 80 };
const QList<int> permissionWidths = { 0, 120, 120, 100 };

// The editor's own cell colours: the current cell (not the whole row) green with red
// text, other cells with orange lines, and the permission column in words.
class EditorGridDelegate : public QStyledItemDelegate
{
public:
    EditorGridDelegate(QAbstractItemView *view, int permissionColumn)
        : QStyledItemDelegate(view)
        , m_view(view)
        , m_permissionColumn(permissionColumn)
    { }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        const bool permission = index.column() == m_permissionColumn;
        if (permission)
            opt.text.clear();
        const QWidget *widget = option.widget;
        // The view has filled a selected row's cells already; only the current cell
        // stands out here.
        painter->fillRect(option.rect, opt.palette.brush(QPalette::Base));
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        const QRect r = option.rect;
        const QRect textRect = r.adjusted(2, 2, 0, 0);
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
        painter->save();
        painter->setClipRect(r);
        painter->setFont(option.font);
        if (index == m_view->currentIndex()) {
            painter->fillRect(r, QColor(50, 255, 50));
            painter->setPen(QColor(255, 50, 50));
            painter->drawText(textRect, flags, index.data(Qt::DisplayRole).toString());
        } else {
            painter->setPen(QPen(QColor(255, 150, 50), 1));
            painter->drawLine(r.bottomLeft(), r.bottomRight());
            painter->drawLine(r.topRight(), r.bottomRight());
            if (permission) {
                const bool allowed
                    = index.data(Qt::DisplayRole).toString() == QLatin1String("True");
                painter->setPen(allowed ? QColor(0, 128, 0) : QColor(200, 50, 50));
                painter->drawText(textRect, flags,
                    allowed ? QStringLiteral("允许操作") : QStringLiteral("不允许操作"));
            }
        }
        painter->restore();
    }

private:
    QAbstractItemView *m_view;
    int m_permissionColumn;
};

DataGrid *editorGrid(QWidget *parent, const char *name, int permissionColumn)
{
    auto *grid = new DataGrid(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setItemDelegate(new EditorGridDelegate(grid, permissionColumn));
    QPalette blue = grid->palette();
    blue.setColor(QPalette::Text, QColor(0, 0, 255));
    grid->setPalette(blue);
    return grid;
}

// A tall button with its picture above the caption.
QToolButton *tallButton(
    QWidget *parent, const char *name, const QString &caption, QStyle::StandardPixmap picture)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setIcon(parent->style()->standardIcon(picture));
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFixedSize(75, 64);
    return button;
}

bool isEnter(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// The next shown column of the grid after the current one, from the last the first.
void selectNextColumn(DataGrid *grid)
{
    const QModelIndex current = grid->currentIndex();
    const int columns = grid->model()->columnCount();
    if (!current.isValid() || columns == 0)
        return;
    int column = current.column();
    for (int step = 0; step < columns; ++step) {
        column = (column + 1) % columns;
        if (!grid->isColumnHidden(column))
            break;
    }
    grid->setCurrentIndex(grid->model()->index(current.row(), column));
}

} // namespace

TczszForm::TczszForm(Connection &db, QWidget *parent)
    : QDialog(parent)
    , ADODS_gzry(new Dataset(db,
          QStringLiteral("select [操作人员] from [工作人员] where [操作人员]<>'超级用户'"), this))
    , ADOQ_czqx(new Dataset(db, permissionSql, this))
    , ADOQ_delry(new Statement(
          db, QStringLiteral("delete from [工作人员操作权限] where [操作人员]=:czry"), this))
{
    setObjectName(QStringLiteral("TczszForm"));
    setWindowTitle(QStringLiteral("操作人员权限设置"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    ADODS_gzry->setObjectName(QStringLiteral("ADODS_gzry"));
    ADOQ_czqx->setObjectName(QStringLiteral("ADOQ_czqx"));
    ADOQ_delry->setObjectName(QStringLiteral("UQ_delqx"));
    ADOQ_czqx->setBatchMode(true);

    DBGrid1 = editorGrid(this, "DBGrid1", -1);
    DBGrid1->setDataset(ADODS_gzry);
    DBGrid1->setFixedWidth(130);
    DBGrid2 = editorGrid(this, "DBGrid2", 3);
    DBGrid2->setDataset(ADOQ_czqx);
    DBGrid2->setMinimumWidth(390);

    BitBtn1 = tallButton(this, "BitBtn1", QStringLiteral("增加"), QStyle::SP_FileDialogNewFolder);
    BitBtn2 = tallButton(this, "BitBtn2", QStringLiteral("删除"), QStyle::SP_TrashIcon);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(DBGrid1);
    layout->addLayout(buttons);
    layout->addWidget(DBGrid2, 1);
    setFixedSize(640, 420);

    DBCheckBox1 = new QCheckBox(QStringLiteral("是否允许操作"), this);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    // Red with yellow text; the box itself keeps the style's white ground and dark frame, so
    // that an unticked box stands out on the red as well as a ticked one.
    DBCheckBox1->setAutoFillBackground(true);
    QPalette colours = DBCheckBox1->palette();
    colours.setColor(QPalette::Window, QColor(255, 0, 0));
    colours.setColor(QPalette::Button, QColor(255, 0, 0));
    colours.setColor(QPalette::WindowText, QColor(255, 255, 0));
    colours.setColor(QPalette::Base, QColor(255, 255, 255));
    colours.setColor(QPalette::Text, QColor(0, 0, 0));
    DBCheckBox1->setPalette(colours);
    DBCheckBox1->hide();

    for (DataGrid *grid : { DBGrid1, DBGrid2 })
        grid->installEventFilter(this);
    connect(DBGrid1, &DataGrid::cellClicked, this, &TczszForm::DBGrid1CellClick);
    connect(DBGrid2->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex &, const QModelIndex &previous) {
            permissionCurrentChanged(previous.column());
        });
    connect(
        DBGrid2->verticalScrollBar(), &QScrollBar::valueChanged, this, &TczszForm::placeCheckBox);
    connect(
        DBGrid2->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TczszForm::placeCheckBox);
    connect(ADOQ_czqx, &Dataset::rowChanged, this, &TczszForm::placeCheckBox);
    connect(DBCheckBox1, &QCheckBox::clicked, this, &TczszForm::checkBoxClicked);
    connect(BitBtn1, &QToolButton::clicked, this, &TczszForm::BitBtn1Click);
    connect(BitBtn2, &QToolButton::clicked, this, &TczszForm::BitBtn2Click);
}

int TczszForm::permissionColumn() const
{
    return ADOQ_czqx->isOpen() ? ADOQ_czqx->columnIndex(permissionName) : -1;
}

void TczszForm::prepare()
{
    ADOQ_czqx->close();
    ADODS_gzry->close();
    ADODS_gzry->open();
    DBGrid1->setColumnWidths(operatorWidths);
    if (!ADODS_gzry->isEmpty())
        openPermissions(ADODS_gzry->fieldText(QStringLiteral("操作人员")));
    DBCheckBox1->hide();
}

void TczszForm::open()
{
    prepare();
    Dialogs::showModal(this);
}

// The operator's functions are listed in the order of the permission template, which keeps
// each group together (the table's own key would order them by name across the groups).
// The template's names are bound as values; functions it no longer lists come last.
void TczszForm::orderPermissionsByTemplate()
{
    Dataset functions(ADOQ_czqx->connection(), QStringLiteral("select * from [操作权限集合表]"));
    functions.open();
    ADOQ_czqx->clearParams();
    QString order;
    const int count = functions.recordCount();
    const int name = functions.columnIndex(QStringLiteral("系统功能名称"));
    for (int row = 0; row < count; ++row) {
        order += QStringLiteral(" when :f%1 then %1").arg(row);
        ADOQ_czqx->setParam(QStringLiteral("f%1").arg(row), functions.valueAt(row, name));
    }
    functions.close();
    ADOQ_czqx->setSql(order.isEmpty()
            ? permissionSql
            : permissionSql + QStringLiteral(" order by case [系统功能名称]") + order
                + QStringLiteral(" else %1 end,[系统功能名称]").arg(count));
}

void TczszForm::openPermissions(const QString &who)
{
    DBCheckBox1->hide();
    ADOQ_czqx->close();
    orderPermissionsByTemplate();
    ADOQ_czqx->setParam(QStringLiteral(":czry"), who);
    ADOQ_czqx->open();
    DBGrid2->setColumnWidths(permissionWidths);
    DBGrid1->setColumnWidths(operatorWidths);
}

void TczszForm::writeBackPermissions()
{
    if (ADOQ_czqx->isOpen())
        ADOQ_czqx->updateBatch();
}

void TczszForm::closeOperatorList() { ADODS_gzry->close(); }

void TczszForm::reopenOperatorList()
{
    ADODS_gzry->open();
    DBGrid1->setColumnWidths(operatorWidths);
    DBCheckBox1->hide();
    ADOQ_czqx->close();
}

void TczszForm::showPermissionsOfCurrent()
{
    if (!ADODS_gzry->isOpen() || ADODS_gzry->isEmpty() || ADODS_gzry->recNo() < 0)
        return;
    openPermissions(ADODS_gzry->fieldText(QStringLiteral("操作人员")));
}

void TczszForm::DBGrid1CellClick()
{
    if (!ADODS_gzry->isOpen() || ADODS_gzry->isEmpty())
        return;
    writeBackPermissions();
    showPermissionsOfCurrent();
}

void TczszForm::DBGrid2ColExit() { DBCheckBox1->hide(); }

void TczszForm::permissionCurrentChanged(int previousColumn)
{
    const int column = permissionColumn();
    if (column < 0)
        return;
    if (previousColumn == column && DBGrid2->currentIndex().column() != column)
        DBGrid2ColExit();
    else
        placeCheckBox();
}

// The check box covers the current cell of the permission column, 2 pixels in from its
// left and top edges, and shows that row's value.
void TczszForm::placeCheckBox()
{
    const int column = permissionColumn();
    const QModelIndex current = DBGrid2->currentIndex();
    if (column < 0 || !current.isValid() || current.column() != column)
        return;
    const QRect cell = DBGrid2->visualRect(current);
    if (!DBGrid2->viewport()->rect().intersects(cell)) {
        DBCheckBox1->hide();
        return;
    }
    const QPoint topLeft = DBGrid2->viewport()->mapTo(this, cell.topLeft());
    // One pixel smaller than the cell, but never narrower than its caption needs: the
    // column is the grid's last, so a wider box reaches into the free space beside it.
    const QSize wanted = DBCheckBox1->sizeHint();
    DBCheckBox1->setGeometry(QRect(topLeft + QPoint(2, 2),
        QSize(
            qMax(cell.width() - 1, wanted.width() + 2), qMax(cell.height() - 1, wanted.height()))));
    DBCheckBox1->setChecked(ADOQ_czqx->valueAt(current.row(), column).toBool());
    DBCheckBox1->raise();
    DBCheckBox1->show();
}

void TczszForm::checkBoxClicked(bool checked)
{
    const int column = permissionColumn();
    const QModelIndex current = DBGrid2->currentIndex();
    if (column < 0 || !current.isValid() || ADOQ_czqx->isEmpty())
        return;
    ADOQ_czqx->setValueAt(current.row(), column, checked);
}

bool TczszForm::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    auto *grid = qobject_cast<DataGrid *>(watched);
    if (!grid)
        return QDialog::eventFilter(watched, event);
    if (isEnter(key)) {
        if (type == QEvent::KeyPress)
            selectNextColumn(grid);
        return true;
    }
    if (grid != DBGrid2)
        return false;
    // A typed character in the permission column is the check box's: the space bar
    // switches the permission.
    const bool typed = !key->text().isEmpty() && key->text().at(0).isPrint();
    if (type == QEvent::KeyPress && typed && DBGrid2->currentIndex().isValid()
        && DBGrid2->currentIndex().column() == permissionColumn() && DBCheckBox1->isVisible()) {
        DBCheckBox1->setFocus(Qt::OtherFocusReason);
        QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
        QCoreApplication::sendEvent(DBCheckBox1, &copy);
        return true;
    }
    // The release of that key, when it still reaches the grid, completes the press.
    if (type == QEvent::KeyRelease && DBCheckBox1->isDown()) {
        QKeyEvent copy(QEvent::KeyRelease, key->key(), key->modifiers(), key->text());
        QCoreApplication::sendEvent(DBCheckBox1, &copy);
        return true;
    }
    return false;
}

void TczszForm::BitBtn1Click()
{
    if (!m_addForm)
        return;
    m_addForm->prepare();
    Dialogs::showModal(m_addForm);
}

void TczszForm::BitBtn2Click()
{
    if (!ADODS_gzry->isOpen() || ADODS_gzry->isEmpty() || ADODS_gzry->recNo() < 0)
        return;
    if (!Dialogs::confirm(this, QStringLiteral("删除"), QStringLiteral("您确定删除本记录吗？")))
        return;
    // Switched permissions of the shown operator, who need not be the one deleted, are
    // kept rather than dropped with the list.
    writeBackPermissions();
    // The operator and his permissions go together, or neither when another clerk changed
    // or deleted him meanwhile. A transaction the server turned back runs again.
    Connection &db = ADODS_gzry->connection();
    try {
        db.transaction([this] {
            ADOQ_delry->setParam(
                QStringLiteral(":czry"), ADODS_gzry->fieldText(QStringLiteral("操作人员")));
            ADOQ_delry->execSQL();
            ADODS_gzry->deleteCurrent();
        });
    } catch (...) {
        showPermissionsOfCurrent();
        throw;
    }
    if (ADODS_gzry->isEmpty()) {
        ADODS_gzry->close();
        ADOQ_czqx->close();
        DBCheckBox1->hide();
        reject();
        return;
    }
    showPermissionsOfCurrent();
}

bool TczszForm::FormClose()
{
    try {
        writeBackPermissions();
    } catch (const std::exception &e) {
        Dialogs::reportException(e);
        return false;
    }
    DBCheckBox1->hide();
    ADODS_gzry->close();
    ADOQ_czqx->close();
    return true;
}

void TczszForm::done(int result)
{
    if (FormClose())
        QDialog::done(result);
}
