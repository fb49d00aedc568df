// Entering a month's work of the 工作量法 assets: the list for the month and its boxes.
#include "assets/workloadform.h"

#include "assets/depreciation.h"
#include "assets/depreciationevents.h"
#include "assets/depreciationwindows.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "widgets/buttons.h"
#include "widgets/dialogs.h"
#include "widgets/inputrules.h"

#include <QDate>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace depreciation;

namespace {
// Lists the assets that follow 工作量法 in a chosen month and saves the work typed for each. prepare
// enters the current month and runs the listing, which checks the month, keeps it in m_year and
// m_month, and builds the table and m_keys side by side, so that row r of the table is the asset
// m_keys[r]. Saving uses this kept month and these keys, not the year and month boxes, so it
// applies to the last month listed. The constant is the zero-based column that is typed into.
constexpr int workColumn = 3;
}

TgzlForm::TgzlForm(Connection &db, std::function<QString()> currentOperator, QWidget *parent)
    : QWidget(parent, Qt::Dialog)
    , m_db(db)
    , m_currentOperator(std::move(currentOperator))
{
    setObjectName(QStringLiteral("gzlForm"));
    setWindowTitle(QStringLiteral("工作量录入"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    installTypingFilter(Edit1, TypingFilter::UnsignedInteger);
    installTypingFilter(Edit2, TypingFilter::UnsignedInteger);
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("列出"));
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("保存"));
    BitBtn3 = makeButton(this, "BitBtn3", QStringLiteral("关闭"));
    StringGrid1 = new QTableWidget(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    auto top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("年份"), this));
    top->addWidget(Edit1);
    top->addWidget(new QLabel(QStringLiteral("月份"), this));
    top->addWidget(Edit2);
    top->addWidget(BitBtn1);
    top->addStretch();
    auto layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(new QLabel(
        QStringLiteral("下列资产本月按工作量法计提折旧；空白表示本月没有工作量。"), this));
    layout->addWidget(StringGrid1, 1);
    layout->addLayout(centredButtonRow({ BitBtn2, BitBtn3 }));
    resize(560, 480);
    connect(BitBtn1, &QPushButton::clicked, this, &TgzlForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TgzlForm::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QWidget::close);
}

void TgzlForm::open()
{
    prepare();
    Dialogs::showModal(this);
}

void TgzlForm::prepare()
{
    const QDate today = QDate::currentDate();
    Edit1->setText(QString::number(today.year()));
    Edit2->setText(QString::number(today.month()));
    // The list is built by the same handler as the button's, so month, keys and table are set
    // before the window is shown.
    BitBtn1Click();
}

void TgzlForm::BitBtn1Click()
{
    RunMonth when;
    const MonthProblem problem = checkRunMonth(Edit1->text(), Edit2->text(), &when);
    // checkRunMonth may report no problem for a year outside 1 to 9999; that case falls through to
    // the last text, the invalid year, and puts the focus in the year box. The return leaves the
    // former list, month and keys together, so they still match.
    if (problem != MonthProblem::None || when.year < 1 || when.year > 9999) {
        const QString text = problem == MonthProblem::YearEmpty ? QStringLiteral("年份不能为空！")
            : problem == MonthProblem::MonthEmpty      ? QStringLiteral("月份不能为空！")
            : problem == MonthProblem::MonthOutOfRange ? QStringLiteral("月份输入不合法！")
                                                       : QStringLiteral("年份输入不合法！");
        Dialogs::error(this, QStringLiteral("提示信息"), text);
        (problem == MonthProblem::YearEmpty || problem == MonthProblem::None ? Edit1 : Edit2)
            ->setFocus();
        return;
    }
    m_year = int(when.year);
    m_month = when.month;
    const YearMonth month { m_year, m_month };
    // The events of all assets are read once for the month, and the loop below picks each asset's
    // share out of the book.
    EventBook book = readEventBook(m_db, month);
    // The unit each asset's method names, the latest entry's.
    QHash<qint64, QString> units;
    {
        Dataset ds(m_db,
            QStringLiteral("select [资产编号],[工作量单位] from [资产折旧方法] "
                           "order by [变更日期],[编号]"));
        ds.open();
        // insert replaces the value of a key already present, and the rows come in ascending date
        // order, so the last one stays: "公里" from 2023 followed by "小时" from 2024 leaves "小时".
        for (int r = 0; r < ds.recordCount(); ++r)
            units.insert(ds.valueAt(r, 0).toLongLong(), ds.textAt(r, 1));
        ds.close();
    }
    // Assets whose net value is zero or less are not offered.
    Dataset assets(m_db,
        QStringLiteral(
            "select [编号],[代码],[名称],[型号],[类别],[入帐日期],[净残值率],"
            "[预计使用年限],[原值],[数量] from [固定资产] where [净值]>0 order by [编号]"));
    assets.open();
    const FigureColumns c(assets);
    QList<QStringList> rows;
    // The keys are emptied together with the new row list and grow only where a row is added; a
    // key without its row would shift the work of the following assets.
    m_keys.clear();
    for (int r = 0; r < assets.recordCount(); ++r) {
        AssetFigures figures;
        try {
            figures = figuresOf(assets, r, c);
        } catch (const DataError &) {
            continue; // an asset that cannot be depreciated has no work to record
        }
        const qint64 key = assets.valueAt(r, 0).toLongLong();
        const Events &events = book.of(key, assets.textAt(r, c.category));
        // The method is asked for the listed month, not for today, so an asset that has since
        // changed its method can still appear for a past month.
        if (methodIn(figures, events, month) != Method::Workload)
            continue;
        // Stays empty when nothing is recorded for the month, which keeps "no entry" apart from a
        // recorded 0.
        QString recorded;
        for (const Workload &w : events.workloads)
            if (w.month == month)
                recorded = QString::number(w.amount, 'g', 15);
        m_keys << key;
        rows << QStringList { assets.textAt(r, c.code), assets.textAt(r, c.name), units.value(key),
            recorded };
    }
    assets.close();
    fillTable(StringGrid1,
        { QStringLiteral("代码"), QStringLiteral("名称"), QStringLiteral("单位"),
            QStringLiteral("本月工作量") },
        rows);
    // Only the work column takes typing.
    StringGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // The triggers open an editor only on cells whose flags allow it, so the first three columns
    // lose ItemIsEditable. This has to follow fillTable, whose items it changes.
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
        for (int col = 0; col < workColumn; ++col)
            StringGrid1->item(r, col)->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

void TgzlForm::BitBtn2Click()
{
    if (m_keys.isEmpty()) {
        Dialogs::warning(this, QStringLiteral("提示信息"),
            QStringLiteral("%1年%2月没有按工作量法计提折旧的资产！").arg(m_year).arg(m_month));
        return;
    }
    // All rows are read and checked before the first one is written, so a bad box in the last row
    // leaves the stored work untouched.
    QList<double> amounts;
    for (int r = 0; r < m_keys.size(); ++r) {
        const QTableWidgetItem *item = StringGrid1->item(r, workColumn);
        const QString text = item ? item->text().trimmed() : QString();
        bool ok = true;
        // -1 marks an empty box, and a typed negative is refused below, so the two cannot be
        // confused. "" becomes -1 and clears the record, "0" is stored as 0, and "-1" stops the
        // save. ok starts as true because an empty box is never converted.
        const double v = text.isEmpty() ? -1 : text.toDouble(&ok);
        if (!ok || (!text.isEmpty() && v < 0)) {
            Dialogs::error(this, QStringLiteral("提示信息"),
                QStringLiteral("第 %1 行（%2）的工作量输入不合法！")
                    .arg(r + 1)
                    .arg(StringGrid1->item(r, 0)->text()));
            StringGrid1->setCurrentCell(r, workColumn);
            return;
        }
        amounts << v;
    }
    const QString op = m_currentOperator ? m_currentOperator() : QString();
    const YearMonth month { m_year, m_month };
    // The rows of the month are written inside one transaction, not one by one.
    m_db.transaction([&] {
        for (int r = 0; r < m_keys.size(); ++r) {
            if (amounts.at(r) < 0)
                clearWorkload(m_db, m_keys.at(r), month);
            else
                setWorkload(m_db, m_keys.at(r), month, amounts.at(r), op);
        }
    });
    Dialogs::information(this, QStringLiteral("提示信息"),
        QStringLiteral("%1年%2月的工作量已保存！").arg(m_year).arg(m_month));
}
