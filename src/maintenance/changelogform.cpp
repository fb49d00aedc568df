// The change-log window: criteria, the list of records, the verdict of the chain, printing.
#include "maintenance/changelogform.h"

#include "reports/previewform.h"
#include "store/changelog.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "widgets/buttons.h"
#include "widgets/datagrid.h"
#include "widgets/dateedit.h"
#include "widgets/dialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace changelogview {

namespace {

// Shows the change-log records in a modal window and prints them. open() runs prepare(), which
// resets the criteria, has the chain verified and runs the query; after that the buttons repeat
// either step on its own. The grid and the printed report both read m_records, so a print carries
// what the last query fetched, not criteria typed since. The table of printed columns drives
// layout(), and document() pairs that layout with the rows of the dataset.
struct PrintedColumn
{
    // Serves both as the printed heading and as the name of the dataset field, so renaming a
    // heading here also changes which field is read.
    const char *field;
    // The ten widths add up to exactly 277, so widening one column means narrowing another.
    double width; // mm
};

// 277 mm of landscape A4 between the margins.
constexpr PrintedColumn printedColumns[] = {
    { "编号", 14 },
    { "时间", 34 },
    { "操作人员", 20 },
    { "功能", 24 },
    { "操作", 14 },
    { "表名", 24 },
    { "主键", 16 },
    { "原值", 52 },
    { "新值", 52 },
    { "说明", 27 },
};

} // namespace

const reports::ReportLayout &layout()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid for documents made from it.
    static const reports::ReportLayout l = [] {
        reports::ReportLayout r;
        r.name = QStringLiteral("操作日志");
        r.landscape = true;
        r.margins = QMarginsF(10, 10, 10, 10);
        double left = 0;
        for (const PrintedColumn &c : printedColumns) {
            reports::Column col;
            col.left = left;
            col.width = c.width;
            col.heading = QString::fromUtf8(c.field);
            col.headingAt = 1.5;
            col.field = col.heading;
            col.fieldAt = 1;
            r.columns.append(col);
            // Each column starts where the one before it ends: 0, 14, 48, 68 and so on, up to 250
            // for the last, which ends at 277.
            left += c.width;
        }
        return r;
    }();
    return l;
}

reports::ReportDocument document(const Dataset &records)
{
    return reports::ReportDocument(layout(), reports::ReportRows::fromDataset(layout(), &records));
}

} // namespace changelogview

namespace {
// Eleven widths for the grid against ten printed columns, so the two lists do not match index by
// index.
const QList<int> columnWidths = { 50, 130, 70, 90, 64, 90, 55, 80, 220, 220, 160 };
}

// Only builds the window: the dataset stays closed until BitBtn1Click() sets its parameters. The
// widgets and the dataset are children of the form and are deleted with it.
TczrzForm::TczrzForm(Connection &db, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_db(db)
    , m_records(new Dataset(db, changelog::listQuery(), this))
{
    setObjectName(QStringLiteral("czrzForm"));
    setWindowTitle(QStringLiteral("操作日志"));
    resize(1000, 600);
    m_records->setObjectName(QStringLiteral("ADODS_czrz"));

    m_from = new DateEdit(this);
    m_from->setObjectName(QStringLiteral("DateEdit1"));
    m_to = new DateEdit(this);
    m_to->setObjectName(QStringLiteral("DateEdit2"));
    m_operator = new QComboBox(this);
    m_operator->setObjectName(QStringLiteral("ComboBox1"));
    // Editable, so an operator who is not in the list can be typed; the query reads the text, not
    // the selected index.
    m_operator->setEditable(true);
    m_function = new QComboBox(this);
    m_function->setObjectName(QStringLiteral("ComboBox2"));
    m_function->setEditable(true);
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("Edit1"));
    m_query = makeButton(this, "BitBtn1", QStringLiteral("查询"));
    m_print = makeButton(this, "BitBtn2", QStringLiteral("打印"));
    m_check = makeButton(this, "BitBtn3", QStringLiteral("校验"));
    m_verdict = new QLabel(this);
    m_verdict->setObjectName(QStringLiteral("Label1"));
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setDataset(m_records);

    auto *criteria = new QGridLayout;
    criteria->addWidget(new QLabel(QStringLiteral("起始日期"), this), 0, 0);
    criteria->addWidget(m_from, 0, 1);
    criteria->addWidget(new QLabel(QStringLiteral("终止日期"), this), 0, 2);
    criteria->addWidget(m_to, 0, 3);
    criteria->addWidget(new QLabel(QStringLiteral("资产代码"), this), 0, 4);
    criteria->addWidget(m_code, 0, 5);
    criteria->addWidget(new QLabel(QStringLiteral("操作人员"), this), 1, 0);
    criteria->addWidget(m_operator, 1, 1);
    criteria->addWidget(new QLabel(QStringLiteral("功能"), this), 1, 2);
    criteria->addWidget(m_function, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_query);
    buttons->addWidget(m_print);
    buttons->addWidget(m_check);
    buttons->addStretch();
    criteria->addLayout(buttons, 1, 4, 1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(criteria);
    layout->addWidget(m_verdict);
    layout->addWidget(m_grid, 1);

    // Only the buttons are connected, so changing a criterion does not refresh the list by itself.
    connect(m_query, &QPushButton::clicked, this, &TczrzForm::BitBtn1Click);
    connect(m_print, &QPushButton::clicked, this, &TczrzForm::BitBtn2Click);
    connect(m_check, &QPushButton::clicked, this, &TczrzForm::BitBtn3Click);
}

TczrzForm::~TczrzForm() = default;

void TczrzForm::open()
{
    // Runs before the window is shown, so an exception from one of its queries leaves the window
    // unopened.
    prepare();
    Dialogs::showModal(this);
}

// The column name becomes part of the SQL text, so pass only fixed column names, as prepare()
// does.
void TczrzForm::fillChoices(QComboBox *box, const QString &column)
{
    box->clear();
    // The blank first entry stands for no criterion. The query skips empty values, so it does not
    // appear twice.
    box->addItem(QString());
    Dataset values(m_db,
        QStringLiteral("select distinct([%1]) from [操作日志] where [%1]<>'' "
                       "order by [%1]")
            .arg(column));
    values.open();
    for (values.first(); !values.eof(); values.next())
        box->addItem(values.fieldText(column));
    values.close();
    box->setCurrentIndex(0);
}

void TczrzForm::prepare()
{
    const QDate today = QDate::currentDate();
    // On 17 May, for example, the range runs from 1 May to 17 May.
    m_from->setDate(QDate(today.year(), today.month(), 1));
    m_to->setDate(today);
    m_code->clear();
    fillChoices(m_operator, QStringLiteral("操作人员"));
    fillChoices(m_function, QStringLiteral("功能"));
    BitBtn3Click();
    // Comes last because it reads the dates, the code and both boxes set above.
    BitBtn1Click();
}

void TczrzForm::BitBtn1Click()
{
    // Dates are checked as typed (a text that is no date throws ConversionError).
    const QDate from = m_from->date();
    const QDate to = m_to->date();
    // Both dates have been read by now, so a text that is no date leaves the earlier list open and
    // unchanged.
    m_records->close();
    // An empty date is passed as an empty string, any other as text such as 2024-03-05.
    m_records->setParam(
        QStringLiteral(":from"), from.isNull() ? QString() : from.toString(Qt::ISODate));
    m_records->setParam(QStringLiteral(":to"), to.isNull() ? QString() : to.toString(Qt::ISODate));
    m_records->setParam(QStringLiteral(":czry"), m_operator->currentText().trimmed());
    m_records->setParam(QStringLiteral(":gn"), m_function->currentText().trimmed());
    m_records->setParam(QStringLiteral(":dm"), m_code->text().trimmed());
    m_records->open();
    m_grid->setColumnWidths(columnWidths);
}

void TczrzForm::BitBtn2Click()
{
    auto preview = new TMivoPreview(
        std::make_shared<const reports::ReportDocument>(changelogview::document(*m_records)), {},
        this);
    Dialogs::showAndWait(preview);
}

void TczrzForm::BitBtn3Click()
{
    // Takes only the connection, so the verdict does not depend on the criteria or on the records
    // listed.
    const changelog::Verdict v = changelog::verify(m_db);
    m_verdict->setText(v.text);
    m_verdict->setStyleSheet(v.intact ? QStringLiteral("color: green;")
                                      : QStringLiteral("color: red; font-weight: bold;"));
}

// The form can be opened again afterwards, since prepare() runs the query afresh.
void TczrzForm::FormClose() { m_records->close(); }

void TczrzForm::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}
