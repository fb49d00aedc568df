// The backup window: the folder box, the picker, and the backup through a checked copy.
#include "maintenance/backupform.h"

#include "maintenance/filesafety.h"
#include "maintenance/maintenanceshared.h"
#include "maintenance/selectdirectoryform.h"
#include "store/errors.h"
#include "store/settings.h"
#include "widgets/buttons.h"
#include "widgets/dialogs.h"
#include "widgets/inputrules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TbackupForm::TbackupForm(Connection &db, TselctdirectoryForm *picker, QWidget *parent)
    : QDialog(parent)
    , m_db(db)
    , m_picker(picker)
{
    setObjectName(QStringLiteral("backupForm"));
    setWindowTitle(QStringLiteral("数据备份"));
    maintenance::makeFixedDialog(this, 420, 230);

    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("Edit1"));
    auto *label = new QLabel(QStringLiteral("备份目录"), this);
    label->setObjectName(QStringLiteral("Label2"));
    label->setBuddy(m_folder);
    m_choose = makeButton(this, "BitBtn2", QStringLiteral("选择目录"));
    m_backup = makeButton(this, "BitBtn1", QStringLiteral("备份"));
    m_cancel = makeButton(this, "BitBtn3", QStringLiteral("取消"));

    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(m_choose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(maintenance::makeHeading(this, QStringLiteral("数据备份")));
    layout->addWidget(label);
    layout->addLayout(folderRow);
    layout->addStretch(1);
    layout->addLayout(centredButtonRow({ m_backup, m_cancel }));
    installEnterKeyRule(this);

    if (m_picker)
        m_picker->setFolderBox(m_folder);
    connect(m_backup, &QPushButton::clicked, this, &TbackupForm::BitBtn1Click);
    connect(m_choose, &QPushButton::clicked, this, &TbackupForm::BitBtn2Click);
    connect(m_cancel, &QPushButton::clicked, this, &TbackupForm::BitBtn3Click);
}

void TbackupForm::prepare()
{
    m_folder->setText(paths::programFolder() + QStringLiteral("backup"));
}

void TbackupForm::open()
{
    prepare();
    Dialogs::showModal(this);
}

void TbackupForm::BitBtn1Click()
{
    const QString title = QString::fromUtf8(maintenance::messageTitle);
    try {
        maintenance::backupDatabase(m_db, m_folder->text());
    } catch (const DataError &e) {
        Dialogs::error(this, title, QStringLiteral("备份失败：") + e.text());
        return;
    }
    Dialogs::warning(this, title, QStringLiteral("恭喜，您已经备份数据成功！"));
    accept();
}

void TbackupForm::BitBtn2Click()
{
    if (!m_picker)
        return;
    m_picker->prepare(m_folder->text());
    Dialogs::showModal(m_picker);
}

void TbackupForm::BitBtn3Click() { reject(); }
