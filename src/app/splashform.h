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
    // The fixed picture, drawn once at a larger size and stretched to the window.
    static QPixmap picture();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};
