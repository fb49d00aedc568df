// The two information windows of the main window: copyright details and product introduction.
#pragma once

#include <QDialog>

// "版权信息": who made the program and how to reach them.
class TbqxxForm : public QDialog
{
    Q_OBJECT
public:
    explicit TbqxxForm(QWidget *parent = nullptr);
};

// "软件简介": what the program does.
class TxtjsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TxtjsForm(QWidget *parent = nullptr);
};
