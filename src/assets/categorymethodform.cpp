// The categories' default depreciation methods: the list, and the choice for one category.
#include "assets/categorymethodform.h"

#include "assets/depreciationevents.h"
#include "assets/depreciationwindows.h"
#include "store/dataset.h"
#include "widgets/buttons.h"
#include "widgets/dialogs.h"
#include "widgets/inputrules.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace depreciation;

// Shows the default depreciation method of each category and lets the user store another one.
// prepare() reads the categories and rebuilds both the choice and the table; choosing a category
// brings its method into ComboBox2, and saving writes the method and runs prepare() again. The
// index of ComboBox2 is taken as the Method value in both directions, so its items must stand in
// the order of that enumeration.
TlbzjffForm::TlbzjffForm(Connection &db, QWidget *parent)
    : QWidget(parent, Qt::Dialog)
    , m_db(db)
{
    setObjectName(QStringLiteral("lbzjffForm"));
    setWindowTitle(QStringLiteral("折旧方法"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox2 = methodBox(this, "ComboBox2");
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("保存"));
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("关闭"));
    StringGrid1 = new QTableWidget(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    auto form = new QFormLayout;
    form->addRow(QStringLiteral("资产类别"), ComboBox1);
    form->addRow(QStringLiteral("默认折旧方法"), ComboBox2);
    auto note
        = new QLabel(QStringLiteral("类别的默认方法用于本类别中未单独指定折旧方法的资产。"), this);
    note->setWordWrap(true);
    auto layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addLayout(centredButtonRow({ BitBtn1, BitBtn2 }));
    layout->addWidget(StringGrid1, 1);
    resize(420, 400);
    connect(BitBtn1, &QPushButton::clicked, this, &TlbzjffForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TlbzjffForm::categoryChosen);
    installEnterKeyRule(this);
}

void TlbzjffForm::open()
{
    prepare();
    Dialogs::showModal(this);
}

void TlbzjffForm::prepare()
{
    Dataset ds(m_db, QStringLiteral("select [固定资产类别] from [固定资产类别] order by [编号]"));
    ds.open();
    QStringList categories;
    // Blank names and repeats are dropped after trimming, in the order of 编号: 设备, a blank name and
    // 设备 with a trailing space give one entry.
    for (int r = 0; r < ds.recordCount(); ++r)
        if (const QString c = ds.textAt(r, 0).trimmed(); !c.isEmpty() && !categories.contains(c))
            categories << c;
    ds.close();
    const QString chosen = ComboBox1->currentText();
    {
        // Refilling the box could otherwise run categoryChosen(), with its lookup, several times;
        // the call at the end of prepare() does it once.
        const QSignalBlocker quiet(ComboBox1);
        ComboBox1->clear();
        ComboBox1->addItems(categories);
        // A category that is gone gives -1 from indexOf(), which max() turns into 0, the first
        // entry. With no categories the index stays -1.
        ComboBox1->setCurrentIndex(std::max(0, int(categories.indexOf(chosen))));
    }
    QList<QStringList> rows;
    for (const QString &c : categories)
        rows << QStringList { c, methodName(categoryMethod(m_db, c)) };
    fillTable(StringGrid1, { QStringLiteral("资产类别"), QStringLiteral("默认折旧方法") }, rows);
    categoryChosen();
}

void TlbzjffForm::categoryChosen()
{
    // At -1 there is no category to look up, and ComboBox2 keeps its choice.
    if (ComboBox1->currentIndex() >= 0)
        ComboBox2->setCurrentIndex(int(categoryMethod(m_db, ComboBox1->currentText())));
}

void TlbzjffForm::BitBtn1Click()
{
    const QString category = ComboBox1->currentText().trimmed();
    if (category.isEmpty()) {
        Dialogs::error(this, QStringLiteral("提示信息"), QStringLiteral("请先选择资产类别！"));
        return;
    }
    // 工作量法 needs each asset's expected total work, which a category cannot give.
    if (Method(ComboBox2->currentIndex()) == Method::Workload) {
        Dialogs::error(this, QStringLiteral("提示信息"),
            QStringLiteral("工作量法须为每项资产填写预计总工作量，请在资产的“折旧方法”中设置，"
                           "不能作为类别的默认方法！"));
        return;
    }
    setCategoryMethod(m_db, category, Method(ComboBox2->currentIndex()));
    // Both texts go into one arg() call, so a category name containing %2 is not mistaken for the
    // method's place.
    Dialogs::information(this, QStringLiteral("提示信息"),
        QStringLiteral("类别“%1”的默认折旧方法已设为%2。").arg(category, ComboBox2->currentText()));
    // Brings the stored method into the table; the saved category stays chosen because prepare()
    // looks its text up again.
    prepare();
}
