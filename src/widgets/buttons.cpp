// Push buttons of the function windows.
#include "widgets/buttons.h"

#include <QHBoxLayout>
#include <QPushButton>

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // A push button inside a QDialog is auto-default from the start, so this has to be switched
    // off explicitly.
    button->setAutoDefault(false);
    return button;
}

QHBoxLayout *centredButtonRow(std::initializer_list<QPushButton *> buttons)
{
    // Made without a parent: the caller must put it into a layout, which then owns it.
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton *b : buttons)
        row->addWidget(b);
    row->addStretch();
    return row;
}
