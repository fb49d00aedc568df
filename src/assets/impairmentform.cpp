// The impairment window of one asset: its carrying amount, its entries, and a new entry, which
// can never be reversed.
#include "assets/impairmentform.h"

#include "assets/depreciationevents.h"
#include "assets/depreciationwindows.h"
#include "store/dataset.h"
#include "store/errors.h"
#include "store/money.h"
#include "widgets/buttons.h"
#include "widgets/dateedit.h"
#include "widgets/dialogs.h"
#include "widgets/inputrules.h"

#include <QDate>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace depreciation;

// Shows one asset's carrying amount for the current month with the impairments already recorded,
// and takes a new one. open fills the window through prepare and then shows it modally; prepare
// stores the key that both the listing and the save work from, so it has to run before either. A
// save checks the amount as text, reads the asset again, lets checkImpairment judge date and
// amount, stores the entry and ends in prepare, which lists the new row.
TjzzbForm::TjzzbForm(Connection &db, std::function<QString()> currentOperator, QWidget *parent)
    : QWidget(parent, Qt::Dialog)
    , m_db(db)
    , m_currentOperator(std::move(currentOperator))
{
    setObjectName(QStringLiteral("jzzbForm"));
    setWindowTitle(QStringLiteral("减值准备"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    DateEdit1 = new DateEdit(this);
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // A minus can be typed, so that a reversal is refused with its reason.
    installTypingFilter(Edit1, TypingFilter::SignedDecimal);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("保存"));
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("关闭"));
    StringGrid1 = new QTableWidget(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));

    auto form = new QFormLayout;
    form->addRow(QStringLiteral("减值日期"), DateEdit1);
    form->addRow(QStringLiteral("减值金额"), Edit1);
    form->addRow(QStringLiteral("减值原因"), Edit2);
    auto note = new QLabel(QStringLiteral("减值准备一经计提不得转回；自减值日期的下一个月起，按减值"
                                          "后的账面价值和剩余月数计提折旧。"),
        this);
    note->setWordWrap(true);
    auto layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addLayout(centredButtonRow({ BitBtn1, BitBtn2 }));
    layout->addWidget(new QLabel(QStringLiteral("已计提的减值准备"), this));
    layout->addWidget(StringGrid1, 1);
    resize(520, 440);

    connect(BitBtn1, &QPushButton::clicked, this, &TjzzbForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
    installEnterKeyRule(this);
}

void TjzzbForm::open(qint64 key)
{
    prepare(key);
    Dialogs::showModal(this);
}

void TjzzbForm::prepare(qint64 key)
{
    // The key is set before showEntries runs, because that method takes no argument and queries by
    // m_key.
    m_key = key;
    DateEdit1->setDate(QDate::currentDate());
    Edit1->clear();
    Edit2->clear();
    showEntries();
}

void TjzzbForm::showEntries()
{
    const AssetOnFile asset = assetOnFile(m_db, m_key);
    QString text = QStringLiteral("资产：%1 %2").arg(asset.code, asset.name);
    // A non-empty problem means the figures cannot be computed. Code and name are still shown,
    // with the reason, and the entries below are listed either way.
    if (asset.problem.isEmpty()) {
        const QDate today = QDate::currentDate();
        // The figures are those of today's month, whatever date stands in DateEdit1.
        const Result r = compute(
            asset.figures, eventsOf(m_db, m_key, asset.category), today.year(), today.month());
        text += QStringLiteral("\n本月（%1年%2月）账面价值：%3，累计折旧：%4，减值准备：%5")
                    .arg(today.year())
                    .arg(today.month())
                    .arg(formatCents(r.netValue), formatCents(r.accumulated),
                        formatCents(r.impairment));
    } else {
        text += QStringLiteral("\n折旧无法计算：%1").arg(asset.problem);
    }
    Label1->setText(text);
    Dataset ds(m_db,
        QStringLiteral("select [减值日期],[减值金额],[减值原因],[操作人员] from [资产减值准备] "
                       "where [资产编号]=:bh order by [减值日期],[编号]"));
    ds.setParam(QStringLiteral("bh"), m_key);
    ds.open();
    QList<QStringList> rows;
    for (int r = 0; r < ds.recordCount(); ++r)
        rows << QStringList { ds.textAt(r, 0), formatCents(ds.valueAt(r, 1).toDouble()),
            ds.textAt(r, 2), ds.textAt(r, 3) };
    ds.close();
    fillTable(StringGrid1,
        { QStringLiteral("减值日期"), QStringLiteral("减值金额"), QStringLiteral("减值原因"),
            QStringLiteral("操作人员") },
        rows);
}

void TjzzbForm::BitBtn1Click()
{
    const QString title = QStringLiteral("提示信息");
    const QDate date = DateEdit1->date();
    const QString typed = Edit1->text().trimmed();
    // An empty box is caught before the conversion, which would fail on it too and give the
    // message for a malformed amount.
    if (typed.isEmpty()) {
        Dialogs::error(this, title, QStringLiteral("减值金额不能为空！"));
        Edit1->setFocus();
        return;
    }
    bool ok = false;
    const double amount = typed.toDouble(&ok);
    if (!ok) {
        Dialogs::error(this, title, QStringLiteral("减值金额输入不合法！"));
        Edit1->setFocus();
        return;
    }
    // The asset is read anew, so the check works from the register as it stands at the click, not
    // from the figures shown when the window was filled.
    const AssetOnFile asset = assetOnFile(m_db, m_key);
    if (!asset.problem.isEmpty()) {
        Dialogs::error(this, title, QStringLiteral("该资产的折旧无法计算：%1").arg(asset.problem));
        return;
    }
    const QString refused
        = checkImpairment(asset.figures, eventsOf(m_db, m_key, asset.category), date, amount);
    // An empty string means the entry is accepted. On a refusal the focus goes to the date box if
    // the date is invalid, otherwise to the amount.
    if (!refused.isEmpty()) {
        Dialogs::error(this, title, refused);
        (date.isValid() ? static_cast<QWidget *>(Edit1) : DateEdit1)->setFocus();
        return;
    }
    // Calling an empty std::function would throw, so without a provider a null operator name is
    // passed on.
    addImpairment(m_db, m_key, date, amount, Edit2->text().trimmed(),
        m_currentOperator ? m_currentOperator() : QString());
    Dialogs::information(this, title, QStringLiteral("减值准备已保存！"));
    // Refilling empties the amount box, so a second click on 保存 stops at the empty-amount check
    // instead of recording the same impairment twice.
    prepare(m_key);
}
