// The restore window: the file box, the file-open dialog, and the checked restore.
#include "maintenance/restoreform.h"

#include "maintenance/filesafety.h"
#include "maintenance/maintenanceshared.h"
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

TrestoreForm::TrestoreForm(Connection &db, QWidget *parent)
    : QDialog(parent)
    , m_db(db)
{
    setObjectName(QStringLiteral("restoreForm"));
    setWindowTitle(QStringLiteral("数据恢复"));
    maintenance::makeFixedDialog(this, 420, 230);

    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("Edit1"));
    auto *label = new QLabel(QStringLiteral("还原文件"), this);
    label->setObjectName(QStringLiteral("Label2"));
    label->setBuddy(m_file);
    m_choose = makeButton(this, "BitBtn2", QStringLiteral("选择文件"));
    m_restore = makeButton(this, "BitBtn1", QStringLiteral("恢复"));
    m_cancel = makeButton(this, "BitBtn3", QStringLiteral("取消"));

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_choose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(maintenance::makeHeading(this, QStringLiteral("数据恢复")));
    layout->addWidget(label);
    layout->addLayout(fileRow);
    layout->addStretch(1);
    layout->addLayout(centredButtonRow({ m_restore, m_cancel }));
    installEnterKeyRule(this);

    connect(m_restore, &QPushButton::clicked, this, &TrestoreForm::BitBtn1Click);
    connect(m_choose, &QPushButton::clicked, this, &TrestoreForm::BitBtn2Click);
    connect(m_cancel, &QPushButton::clicked, this, &TrestoreForm::BitBtn3Click);
}

void TrestoreForm::prepare() { m_file->setText(paths::programFolder() + QStringLiteral("backup")); }

void TrestoreForm::open()
{
    prepare();
    Dialogs::showModal(this);
}

void TrestoreForm::BitBtn1Click()
{
    const QString title = QString::fromUtf8(maintenance::messageTitle);
    if (m_file->text().trimmed().isEmpty()) {
        Dialogs::error(this, title, QStringLiteral("还原文件名称不能为空！"));
        m_file->setFocus();
        return;
    }
    try {
        maintenance::restoreDatabase(m_db, m_file->text());
    } catch (const DataError &e) {
        Dialogs::error(this, title, QStringLiteral("数据恢复失败，原数据未作改动：") + e.text());
        return;
    }
    Dialogs::warning(this, title, QStringLiteral("恭喜，您已经恢复数据成功！"));
    accept();
}

void TrestoreForm::BitBtn2Click()
{
    const QString file = Dialogs::openFileName(this, QStringLiteral("选择还原文件"),
        paths::backupFolder(), QStringLiteral("*.qvb (*.qvb)"));
    if (!file.isEmpty())
        m_file->setText(file);
}

void TrestoreForm::BitBtn3Click() { reject(); }
