// The splash window shown from start-up until the first successful login.
#pragma once

#include <QPixmap>
#include <QWidget>

// Borderless, 450 by 60 pixels, centred across the screen clear of the login window,
// filled by one picture.
class TsplashForm : public QWidget
{
    Q_OBJECT
public:
    explicit TsplashForm(QWidget *parent = nullptr);
    // The fixed picture with the title; the splash adds the note "正在启动……".
    static QPixmap picture(bool startingNote = true);
    // Places the splash wholly outside the given login-window rectangle (its frame's corner
    // and client size): above it, else below it, else hidden.
    void placeBeside(const QRect &login);
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    bool m_fits = true;
};
