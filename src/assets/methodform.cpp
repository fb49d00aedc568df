// The asset's depreciation method window: what it follows now, what it followed, a new method.
#include "assets/methodform.h"

#include "assets/depreciationevents.h"
#include "assets/depreciationwindows.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "widgets/buttons.h"
#include "widgets/dateedit.h"
#include "widgets/dialogs.h"
#include "widgets/inputrules.h"

#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace depreciation;

// Shows which depreciation method an asset follows, its own or its category's default, and records
// a new one from a chosen date. open fills the window through prepare and shows it; prepare stores
// the key, sets the boxes from the method in force and calls methodChanged and showMethod for the
// enabled state and the history. A save compares the date with the record in force, stores the
// method and runs prepare again, so the window then shows what was stored.
TzjffForm::TzjffForm(Connection &db, std::function<QString()> currentOperator, QWidget *parent)
    : QWidget(parent, Qt::Dialog)
    , m_db(db)
    , m_currentOperator(std::move(currentOperator))
{
    setObjectName(QStringLiteral("zjffForm"));
    setWindowTitle(QStringLiteral("折旧方法"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    ComboBox1 = methodBox(this, "ComboBox1");
    DateEdit1 = new DateEdit(this);
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    installTypingFilter(Edit1, TypingFilter::UnsignedDecimal);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("保存"));
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("关闭"));
    StringGrid1 = new QTableWidget(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));

    auto form = new QFormLayout;
    form->addRow(QStringLiteral("折旧方法"), ComboBox1);
    form->addRow(QStringLiteral("变更日期"), DateEdit1);
    form->addRow(QStringLiteral("预计总工作量"), Edit1);
    form->addRow(QStringLiteral("工作量单位"), Edit2);
    auto note = new QLabel(
        QStringLiteral("新的折旧方法从变更日期的下一个月起计提折旧，以前各月不重新计算。"), this);
    note->setWordWrap(true);
    auto layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addLayout(centredButtonRow({ BitBtn1, BitBtn2 }));
    layout->addWidget(new QLabel(QStringLiteral("已记录的折旧方法"), this));
    layout->addWidget(StringGrid1, 1);
    resize(520, 460);

    connect(BitBtn1, &QPushButton::clicked, this, &TzjffForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
    // This signal comes only when the index really changes, which is why prepare also calls
    // methodChanged itself.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TzjffForm::methodChanged);
    installEnterKeyRule(this);
}

void TzjffForm::open(qint64 key)
{
    prepare(key);
    Dialogs::showModal(this);
}

void TzjffForm::prepare(qint64 key)
{
    m_key = key;
    const AssetOnFile asset = assetOnFile(m_db, key);
    m_category = asset.category;
    const AssetMethod current = currentMethod(m_db, key);
    const Method byCategory = categoryMethod(m_db, asset.category);
    QString text = QStringLiteral("资产：%1 %2（类别：%3，类别默认方法：%4）")
                       .arg(asset.code, asset.name, asset.category, methodName(byCategory));
    text += QLatin1Char('\n');
    // own tells a method recorded for this asset from the category's default; current.from is used
    // only for a recorded one.
    if (current.own)
        text += QStringLiteral("现行折旧方法：%1（%2 记录）")
                    .arg(methodName(current.method), current.from.toString(Qt::ISODate));
    else
        text += QStringLiteral("现行折旧方法：%1（按类别默认）").arg(methodName(byCategory));
    Label1->setText(text);
    // The index is cast from Method here and back to Method on saving, so the items of the box
    // must stand in the order of the enum.
    ComboBox1->setCurrentIndex(int(current.own ? current.method : byCategory));
    DateEdit1->setDate(QDate::currentDate());
    // Fifteen significant digits keep large totals readable: 1200000 appears as "1200000", where
    // the default six digits would give "1.2e+06".
    Edit1->setText(current.own && current.totalWork > 0
            ? QString::number(current.totalWork, 'g', 15)
            : QString());
    Edit2->setText(current.unit);
    // If the box already stood at this index, setCurrentIndex sent no signal and the two work
    // boxes would keep their former state.
    methodChanged();
    showMethod();
}

void TzjffForm::methodChanged()
{
    // The boxes are disabled but not emptied, so a typed total is still there when 工作量法 is chosen
    // again. Saving reads them only for that method.
    const bool work = ComboBox1->currentIndex() == int(Method::Workload);
    Edit1->setEnabled(work);
    Edit2->setEnabled(work);
}

void TzjffForm::showMethod()
{
    Dataset ds(m_db,
        QStringLiteral("select [变更日期],[折旧方法],[预计总工作量],[工作量单位],[操作人员] "
                       "from [资产折旧方法] where [资产编号]=:bh order by [变更日期],[编号]"));
    ds.setParam(QStringLiteral("bh"), m_key);
    ds.open();
    QList<QStringList> rows;
    for (int r = 0; r < ds.recordCount(); ++r) {
        QStringList row;
        // Five is the number of selected columns, and their order is that of the headings given to
        // fillTable; the three must change together.
        for (int c = 0; c < 5; ++c)
            row << ds.textAt(r, c);
        rows << row;
    }
    ds.close();
    fillTable(StringGrid1,
        { QStringLiteral("变更日期"), QStringLiteral("折旧方法"), QStringLiteral("预计总工作量"),
            QStringLiteral("工作量单位"), QStringLiteral("操作人员") },
        rows);
}

void TzjffForm::BitBtn1Click()
{
    const QString title = QStringLiteral("提示信息");
    const QDate from = DateEdit1->date();
    // An invalid date is stopped first, since the comparison and the month arithmetic below need a
    // real one.
    if (!from.isValid()) {
        Dialogs::error(this, title, QStringLiteral("变更日期不能为空！"));
        DateEdit1->setFocus();
        return;
    }
    const AssetMethod last = currentMethod(m_db, m_key);
    // The same day is allowed: after a record of 2024-03-15, 2024-03-14 is refused and 2024-03-15
    // accepted. An asset still on its category's default has no earlier date to respect.
    if (last.own && from < last.from) {
        Dialogs::error(this, title,
            QStringLiteral("变更日期不能早于上次记录的日期（%1）！")
                .arg(last.from.toString(Qt::ISODate)));
        DateEdit1->setFocus();
        return;
    }
    AssetMethod m;
    m.own = true;
    m.method = Method(ComboBox1->currentIndex());
    m.from = from;
    // For the other methods totalWork and unit keep the defaults of AssetMethod, whatever the
    // disabled boxes contain.
    if (m.method == Method::Workload) {
        bool ok = false;
        m.totalWork = Edit1->text().trimmed().toDouble(&ok);
        // Written as !(x > 0) so that NaN is refused as well; x <= 0 would be false for it.
        if (!ok || !(m.totalWork > 0)) {
            Dialogs::error(this, title, QStringLiteral("工作量法须填写大于0的预计总工作量！"));
            Edit1->setFocus();
            return;
        }
        m.unit = Edit2->text().trimmed();
    }
    setAssetMethod(m_db, m_key, m, m_currentOperator ? m_currentOperator() : QString());
    // Needed only for the message; the stored date is the one typed. addMonths shortens the day
    // where necessary, so 2024-01-31 gives 2024-02-29 and not a day in March, and 2024-12-10 gives
    // January 2025.
    const QDate next = from.addMonths(1);
    Dialogs::information(this, title,
        QStringLiteral("折旧方法已保存：自%1年%2月起按%3计提折旧。")
            .arg(next.year())
            .arg(next.month())
            .arg(methodName(m.method)));
    prepare(m_key);
}
