// The input-method setting window: the installed list and writing the choice.
#include "mainwindow/inputmethodform.h"

#include "mainwindow/inputmethods.h"
#include "store/settings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Builds a small modal-style dialog around one drop-down list and stores the picked entry as text.
// The constructor only lays out and connects the widgets; the framework is not asked for its list
// until prepare() runs. Call prepare() before each showing, since it fills the list if needed and
// selects the stored choice. Confirming writes the setting and accepts, cancelling only rejects.
TsrfForm::TsrfForm(InputMethodFramework &framework, QWidget *parent)
    : QDialog(parent)
    , m_framework(framework)
{
    setObjectName(QStringLiteral("TsrfForm"));
    setWindowTitle(QStringLiteral("设置输入法"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto *label = new QLabel(QStringLiteral("请选择输入法："), this);
    label->setObjectName(QStringLiteral("Label1"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    ComboBox1->setMinimumWidth(220);
    label->setBuddy(ComboBox1);

    // Enter presses "确定" (the default button), Escape is the dialog's reject, "取消".
    BitBtn1 = new QPushButton(QStringLiteral("确定"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("取消"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);

    auto *note = new QLabel(QStringLiteral("注：软件重启后输入法设置生效！"), this);
    note->setObjectName(QStringLiteral("Label2"));
    note->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));

    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(ComboBox1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addSpacing(16);
    buttons->addWidget(BitBtn2);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(14);
    layout->addLayout(row);
    layout->addLayout(buttons);
    layout->addWidget(note);
    setFixedSize(360, 150);

    connect(BitBtn1, &QPushButton::clicked, this, &TsrfForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TsrfForm::BitBtn2Click);
}

void TsrfForm::FormCreate()
{
    // Set even if the framework returns an empty list, so prepare() does not ask again.
    m_filled = true;
    ComboBox1->clear();
    ComboBox1->addItems(m_framework.installed());
}

void TsrfForm::prepare()
{
    if (!m_filled)
        FormCreate();
    // Selecting anew at each opening drops a choice left over from a cancelled one. The match is
    // exact and case-sensitive: with "pinyin" listed, a stored "Pinyin" gives -1, which leaves
    // nothing selected.
    ComboBox1->setCurrentIndex(ComboBox1->findText(settings::inputMethod()));
    ComboBox1->setFocus();
}

void TsrfForm::BitBtn1Click()
{
    // Must stay before accept(): an exception here skips the closing.
    settings::setInputMethod(ComboBox1->currentText().trimmed());
    accept();
}

// The settings stay untouched; the list keeps its changed selection until the next prepare().
void TsrfForm::BitBtn2Click() { reject(); }
