// The information windows: fixed texts and a close button.
#include "mainwindow/infoforms.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Heading, body text and an OK button that closes the window.
void buildInfoWindow(QDialog *window, const QString &heading, const QString &body)
{
    // setWindowFlags replaces the whole set and hides a window already on screen, so this belongs
    // in construction. The fixed-size hint affects Windows only; setFixedSize at the end holds the
    // size everywhere.
    window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
        | Qt::MSWindowsFixedSizeDialogHint);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(24, 18, 24, 14);
    layout->setSpacing(12);

    auto *title = new QLabel(heading, window);
    title->setObjectName(QStringLiteral("Label1"));
    // The heading grows from the label's own font, so it follows the system's setting: 9 points
    // become 15.
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    title->setFont(big);
    title->setStyleSheet(QStringLiteral("color: rgb(0, 0, 160);"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    auto *text = new QLabel(body, window);
    text->setObjectName(QStringLiteral("Label2"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The stretch of 1 gives the body all the spare height and keeps the button at the bottom
    // edge.
    layout->addWidget(text, 1);

    auto *ok = new QPushButton(QStringLiteral("确定"), window);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setDefault(true);
    // "确定" ends the dialog as accepted, the title bar's close button as rejected.
    QObject::connect(ok, &QPushButton::clicked, window, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);

    window->setFixedSize(420, 300);
}

} // namespace

// The name and title are set here; the rest comes from buildInfoWindow. The body has no tags, so
// QLabel takes it as plain text and keeps the line breaks; markup would make it rich text, where
// "\n" no longer breaks a line.
TbqxxForm::TbqxxForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TbqxxForm"));
    setWindowTitle(QStringLiteral("版权信息"));
    // The contact details are placeholders: the studio, number and addresses are invented.
    buildInfoWindow(this, QStringLiteral("翠岭固定资产管理系统"),
        QStringLiteral("版权所有 © 示例软件工作室\n\n"
                       "地址：示例市示例路 1 号\n"
                       "电话：000-00000000\n"
                       "网址：https://www.example.invalid\n"
                       "电子邮件：support@example.invalid\n\n"
                       "本软件受著作权法保护，未经许可不得复制或传播。"));
}

TxtjsForm::TxtjsForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TxtjsForm"));
    setWindowTitle(QStringLiteral("软件简介"));
    // A longer list must still fit the fixed 420 by 300 window, which has no scroll bar.
    buildInfoWindow(this, QStringLiteral("软件简介"),
        QStringLiteral("翠岭固定资产管理系统帮助单位管理全部固定资产：\n\n"
                       "· 资产增加、变更、清理，随时查询资产台账；\n"
                       "· 按月计提直线法折旧，打印资产与折旧报表；\n"
                       "· 资产借出、归还与维修登记，打印相关单据；\n"
                       "· 档案设置、操作人员权限设置；\n"
                       "· 数据备份、恢复、压缩与清理。"));
}
