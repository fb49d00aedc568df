// The splash window shown from start-up until the first successful login.
#pragma once

#include <QPixmap>
#include <QWidget>

// Borderless, 450 by 60 pixels, centred on the screen, filled by one picture.
class TsplashForm : public QWidget
{
    Q_OBJECT
public:
    explicit TsplashForm(QWidget *parent = nullptr);
    // The fixed picture with the title; the splash adds the note "正在启动……".
    static QPixmap picture(bool startingNote = true);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};
