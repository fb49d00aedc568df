// The background-picture window: the picture file, its size on the main window and its fit.
#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

class Connection;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class Statement;
class TmainForm;

// Where the picture goes, from the available area of the main window (its outer size
// less 100 by 20), the size boxes and the picture's natural size. Divisions truncate.
namespace pictureplacement {
// The preview area of 515 by 320 pixels stands for the available area.
QRect previewFromBoxes(QSize available, QSize boxes);
// A picture larger than the available area, scaled whole into the preview.
QRect previewWhole(QSize available, QSize picture);
// The picture on the main window.
QRect onMainWindow(QSize available, QSize boxes, QSize picture);
} // namespace pictureplacement

// "软件主界面背景图片选择". Keeps the chosen file, the box texts and the mode between
// openings; nothing resets them.
class TBackSelectForm : public QDialog
{
    Q_OBJECT
public:
    explicit TBackSelectForm(Connection &db, QWidget *parent = nullptr);

    // The main window whose size sets the available area and whose picture "确定" sets.
    void setMainForm(TmainForm *main) { m_main = main; }

    // "选择背景图片": the file dialog in the 背景图 folder; a chosen file is loaded into the
    // preview and its size into the boxes. A file that cannot be read is thrown as a data
    // error and changes nothing.
    void BitBtn3Click();
    // "确定": closes, shows the picture on the main window and stores file, size and mode.
    void BitBtn1Click();
    // "取消": closes; nothing stored.
    void BitBtn2Click();
    // The change checks of the width and height boxes (also run when the program writes
    // them). A box without digits is a conversion error.
    void Edit1Change();
    void Edit2Change();
    // After a key in a size box: the proportional size and the preview.
    void Edit1KeyUp();
    void Edit2KeyUp();
    // Mouse press on a display-mode box: it becomes the only ticked one.
    void CheckBox1MouseDown();
    void CheckBox2MouseDown();
    void CheckBox3MouseDown();

    // The main window's outer size less 100 by 20.
    int availableWidth() const;
    int availableHeight() const;
    // Natural size of the picture in the preview; empty before one is chosen.
    QSize pictureSize() const { return m_picture; }

    // Full path of the chosen file; empty until one is chosen.
    QString pictureFile;

    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QPushButton *BitBtn3;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QCheckBox *CheckBox1;
    QCheckBox *CheckBox2;
    QCheckBox *CheckBox3;
    QFrame *Panel1;
    QLabel *Image1;
    Statement *ADOQ_changeimage;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A size box's change check against its limit, with its two messages.
    void checkSize(QLineEdit *box, int limit, const QString &tooSmall, const QString &tooLarge);
    // Writes a number into a size box; its change check runs even when the text stays.
    void writeBox(QLineEdit *box, qint64 number);
    // The proportional rule: the other box from this one, capped at its limit.
    void keepProportion(bool fromWidth);
    void placePreview(const QRect &rect);
    // The main window's outer rectangle; without one, the screen's available area.
    QRect outerArea() const;
    QSize available() const { return QSize(availableWidth(), availableHeight()); }
    QSize boxNumbers() const;
    void chooseMode(QCheckBox *box);

    TmainForm *m_main = nullptr;
    QSize m_picture;
    QObject *m_keyDownIn = nullptr; // the size box the last key was pressed in
};
