// The background-picture window: size boxes and their checks, preview, modes, applying.
#include "mainwindow/backselectform.h"

#include "mainwindow/mainform.h"
#include "mainwindow/picturefile.h"
#include "store/convert.h"
#include "store/errors.h"
#include "store/settings.h"
#include "store/statement.h"
#include "widgets/dialogs.h"
#include "widgets/inputrules.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString messageTitle = QStringLiteral("提示信息");
const QString widthTooSmall = QStringLiteral("图片宽度不能太小！");
const QString widthTooLarge = QStringLiteral("图片宽度不能太大！");
const QString heightTooSmall = QStringLiteral("图片高度不能太小！");
const QString heightTooLarge = QStringLiteral("图片高度不能太大！");

// Image1 is placed inside a box of this size. previewFromBoxes scales its offsets by 257 and 160,
// about half of each side, so those numbers must change together with these.
constexpr int previewWidth = 515;
constexpr int previewHeight = 320;

// Reads a picture file (BMP/DIB, icon, JPEG, GIF); one that cannot be read is a data error.
QImage readPicture(const QString &file)
{
    const QImage image = readPictureFile(file);
    // The size test does more than catch odd files: previewWhole, onMainWindow and keepProportion
    // divide by the picture's width or height, so a zero must not get past here.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        throw DataError(QStringLiteral("无法读取图片文件“%1”：文件不存在、已损坏或不是"
                                       "可以显示的图片格式。")
                            .arg(QDir::toNativeSeparators(file)));
    }
    return image;
}

// Runs a handler from a widget's signal or event, reporting what it throws there, so no
// exception unwinds through the widget's own code.
template <typename F> auto guarded(F f)
{
    // The handler is captured by value, so the signal connection keeps its own copy after the
    // constructor has returned.
    return [f] { runGuarded(f); };
}

} // namespace

namespace pictureplacement {

// Half of the unused space goes before the picture and the size shrinks by the same scale. For an
// available area of 1000 by 800 and boxes of 450 by 300: x is 550*257/1000 = 141, y is 500*160/800
// = 100, and the size is 231 by 120. Both sides of the available area must be at least 1. The
// 64-bit values keep the products from overflowing an int.
QRect previewFromBoxes(QSize available, QSize boxes)
{
    const qint64 aw = available.width(), ah = available.height();
    const qint64 w = boxes.width(), h = boxes.height();
    return QRect(int((aw - w) * 257 / aw), int((ah - h) * 160 / ah), int(w * previewWidth / aw),
        int(h * previewHeight / ah));
}

QRect previewWhole(QSize available, QSize picture)
{
    const qint64 pw = picture.width(), ph = picture.height();
    // Both ratios are whole numbers. With 1000 by 800 available (ratio 1), a 3000 by 900 picture
    // (ratio 3) fills the width: height 900*515/3000 = 154, top 83. A 1200 by 900 picture (ratio
    // 1) fills the height instead: width 1200*320/900 = 426, left 44.
    if (pw / ph > available.width() / available.height()) {
        const int height = int(ph * previewWidth / pw);
        return QRect(0, (previewHeight - height) / 2, previewWidth, height);
    }
    const int width = int(pw * previewHeight / ph);
    return QRect((previewWidth - width) / 2, 0, width, previewHeight);
}

QRect onMainWindow(QSize available, QSize boxes, QSize picture)
{
    const qint64 aw = available.width(), ah = available.height();
    const qint64 w = boxes.width(), h = boxes.height();
    const qint64 pw = picture.width(), ph = picture.height();
    // Boxes that fit are used as they stand, centred in the available area and moved 100 to the
    // right: 450 by 300 in 1000 by 800 lands at x 375, y 250. The picture's own proportions play
    // no part here.
    if (w <= aw && h <= ah)
        return QRect(int((aw - w) / 2 + 100), int((ah - h) / 2), int(w), int(h));
    // The boxes are checked when their text changes, not when the main window is resized, so a
    // window made smaller since then can lead here. The size now comes from the picture's
    // proportions, filling either the available width or the available height.
    if (pw / ph > aw / ah)
        return QRect(100, int((ah - h) / 2), int(aw), int(ph * aw / pw));
    return QRect(int((aw - w) / 2 + 100), 20, int(pw * ah / ph), int(ah));
}

} // namespace pictureplacement

// One statement, owned by the form, serves each "确定"; BitBtn1Click fills its four parameters. It
// has no where clause, so it writes every row of the table.
TBackSelectForm::TBackSelectForm(Connection &db, QWidget *parent)
    : QDialog(parent)
    , ADOQ_changeimage(new Statement(db,
          QStringLiteral("update [用户信息] set [图片路径]=:filename,[图片宽度]=:width,"
                         "[图片高度]=:height,[显示方式]=:list"),
          this))
{
    setObjectName(QStringLiteral("TBackSelectForm"));
    setWindowTitle(QStringLiteral("软件主界面背景图片选择"));
    // CustomizeWindowHint switches off the default title bar buttons, so just the title, the
    // system menu and the close button named here remain.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    ADOQ_changeimage->setObjectName(QStringLiteral("ADOQ_changeimage"));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setFixedSize(521, 320);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setScaledContents(true);
    // Image1 belongs to no layout: placePreview sets its rectangle in Panel1's coordinates. At
    // zero size it shows nothing until a picture is chosen.
    Image1->setGeometry(0, 0, 0, 0);

    // The starting texts are set before the change signals are connected below, so they are not
    // checked while the window is being built.
    Edit1 = new QLineEdit(QStringLiteral("450"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setAlignment(Qt::AlignRight);
    Edit2 = new QLineEdit(QStringLiteral("300"), this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    for (QLineEdit *box : { Edit1, Edit2 }) {
        box->setFixedWidth(70);
        installTypingFilter(box, TypingFilter::UnsignedInteger);
        box->installEventFilter(this);
    }
    auto *widthLabel = new QLabel(QStringLiteral("图片宽度"), this);
    widthLabel->setBuddy(Edit1);
    auto *heightLabel = new QLabel(QStringLiteral("图片高度"), this);
    heightLabel->setBuddy(Edit2);

    BitBtn3 = new QPushButton(QStringLiteral("选择背景图片"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn1 = new QPushButton(
        style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("确定"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(
        style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("取消"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    CheckBox1 = new QCheckBox(QStringLiteral("按裁剪方式显示图象"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(QStringLiteral("按等比方式显示图象"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    // This must agree with the scaled contents set on Image1 above: chooseMode keeps the two in
    // step later, but it does not run here.
    CheckBox2->setChecked(true);
    CheckBox3 = new QCheckBox(QStringLiteral("按变比方式显示图象"), this);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    for (QCheckBox *box : { CheckBox1, CheckBox2, CheckBox3 })
        box->installEventFilter(this);

    auto *sizes = new QHBoxLayout;
    sizes->addWidget(widthLabel);
    sizes->addWidget(Edit1);
    sizes->addSpacing(16);
    sizes->addWidget(heightLabel);
    sizes->addWidget(Edit2);
    sizes->addStretch();
    sizes->addWidget(BitBtn3);
    auto *modes = new QHBoxLayout;
    modes->addWidget(CheckBox1);
    modes->addWidget(CheckBox2);
    modes->addWidget(CheckBox3);
    modes->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addSpacing(24);
    buttons->addWidget(BitBtn2);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    layout->addWidget(Panel1, 0, Qt::AlignHCenter);
    layout->addLayout(sizes);
    layout->addLayout(modes);
    layout->addLayout(buttons);
    setFixedSize(550, 470);

    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, BitBtn3);
    setTabOrder(BitBtn3, CheckBox1);
    setTabOrder(CheckBox1, CheckBox2);
    setTabOrder(CheckBox2, CheckBox3);
    setTabOrder(CheckBox3, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    // textChanged also fires when the program writes a box, and writeBox and checkSize count on
    // that. textEdited would report typing only.
    connect(Edit1, &QLineEdit::textChanged, this, guarded([this] { Edit1Change(); }));
    connect(Edit2, &QLineEdit::textChanged, this, guarded([this] { Edit2Change(); }));
    connect(BitBtn3, &QPushButton::clicked, this, guarded([this] { BitBtn3Click(); }));
    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, &TBackSelectForm::BitBtn2Click);
}

QRect TBackSelectForm::outerArea() const
{
    // frameGeometry includes the title bar and borders. It is read anew on each call, so the
    // limits follow the main window when it is resized.
    if (m_main)
        return m_main->frameGeometry();
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// At least 1, so that the placement divisions never divide by zero.
int TBackSelectForm::availableWidth() const { return qMax(1, outerArea().width() - 100); }

// From an outer area of 1024 by 768 the limits are 924 and 748. The floor of 1 also matters to
// checkSize, which writes the limit into a box: a limit of 0 would be rejected again as too small.
int TBackSelectForm::availableHeight() const { return qMax(1, outerArea().height() - 20); }

QSize TBackSelectForm::boxNumbers() const
{
    // Both boxes are converted, so one without digits makes the whole call throw, even if the
    // caller needs the other number.
    return QSize(int(convert::toInteger(Edit1->text())), int(convert::toInteger(Edit2->text())));
}

void TBackSelectForm::placePreview(const QRect &rect) { Image1->setGeometry(rect); }

void TBackSelectForm::writeBox(QLineEdit *box, qint64 number)
{
    const QString text = QString::number(number);
    if (box->text() != text) {
        box->setText(text); // the change check runs from the box's signal
        return;
    }
    // setText emits no textChanged for an unchanged text, so the check is called directly. What it
    // throws then reaches writeBox's caller, whereas on the signal path guarded catches it.
    if (box == Edit1)
        Edit1Change();
    else
        Edit2Change();
}

// A number outside 1 to limit is reported and replaced by the limit. With a limit of 924, both "0"
// and "1000" end as "924". Each setText re-enters this check through the change signal; the nested
// run finds the limit in range and shows no second message.
void TBackSelectForm::checkSize(
    QLineEdit *box, int limit, const QString &tooSmall, const QString &tooLarge)
{
    if (convert::toInteger(box->text()) <= 0) {
        Dialogs::error(this, messageTitle, tooSmall);
        box->setText(QString::number(limit));
    }
    // The text is read again, since the step above may have replaced it; a corrected box passes
    // here.
    if (convert::toInteger(box->text()) > limit) {
        Dialogs::error(this, messageTitle, tooLarge);
        box->setText(QString::number(limit));
    }
}

void TBackSelectForm::Edit1Change()
{
    checkSize(Edit1, availableWidth(), widthTooSmall, widthTooLarge);
}

void TBackSelectForm::Edit2Change()
{
    checkSize(Edit2, availableHeight(), heightTooSmall, heightTooLarge);
}

void TBackSelectForm::BitBtn3Click()
{
    const QString filter
        = QStringLiteral("*.bmp;*.dib;*.ico;*.jpg;*.gif (*.bmp *.dib *.ico *.jpg *.gif);;"
                         "*.bmp;*.dib (*.bmp *.dib);;"
                         "*.ico (*.ico);;"
                         "*.jpg (*.jpg);;"
                         "*.gif (*.gif)");
    const QString file = Dialogs::openFileName(
        this, QStringLiteral("选择背景图片"), paths::picturesFolder(), filter);
    if (file.isEmpty())
        return;
    // Read first: a file that cannot be read leaves everything as it was.
    const QImage image = readPicture(file);
    // The path and m_picture are set together. The key handlers take a non-empty path as proof
    // that there is a picture size to divide by.
    pictureFile = QFileInfo(file).absoluteFilePath();
    m_picture = image.size();
    Image1->setPixmap(QPixmap::fromImage(image));

    // The change checks may cap either box on its own: a 3000 by 500 picture under limits of 924
    // by 748 is reported as too wide and leaves 924 and 500 in the boxes.
    writeBox(Edit1, m_picture.width());
    writeBox(Edit2, m_picture.height());
    // The decision uses the natural size, because the boxes may already be capped. A picture that
    // fits is previewed from the boxes, a larger one from its own proportions.
    if (m_picture.width() <= availableWidth() && m_picture.height() <= availableHeight())
        placePreview(pictureplacement::previewFromBoxes(available(), boxNumbers()));
    else
        placePreview(pictureplacement::previewWhole(available(), m_picture));
}

// Callers must make sure a picture is loaded, as its sides are divisors. Writing the other box
// runs its change check but not its key handler, so the two boxes do not keep recalculating each
// other.
void TBackSelectForm::keepProportion(bool fromWidth)
{
    if (fromWidth) {
        // Multiplying first keeps the proportion in whole numbers: for an 800 by 600 picture and a
        // width of 400 this is 400*600/800 = 300, while 600/800 alone would be 0.
        const qint64 height
            = convert::toInteger(Edit1->text()) * m_picture.height() / m_picture.width();
        if (height > availableHeight()) {
            Dialogs::error(this, messageTitle, heightTooLarge);
            // Only the other box is capped; the one typed in keeps its number, so the pair no
            // longer has the picture's proportions.
            writeBox(Edit2, availableHeight());
        } else {
            writeBox(Edit2, height);
        }
        return;
    }
    // The same rule in the other direction: a height of 300 for an 800 by 600 picture gives
    // 300*800/600 = 400.
    const qint64 width = convert::toInteger(Edit2->text()) * m_picture.width() / m_picture.height();
    if (width > availableWidth()) {
        Dialogs::error(this, messageTitle, widthTooLarge);
        writeBox(Edit1, availableWidth());
    } else {
        writeBox(Edit1, width);
    }
}

void TBackSelectForm::Edit1KeyUp()
{
    // An emptied box has been reported by its change check already.
    if (pictureFile.isEmpty() || Edit1->text().trimmed().isEmpty())
        return;
    if (CheckBox2->isChecked())
        keepProportion(true);
    // The preview comes last, so that it reads the other box after keepProportion has rewritten
    // it. In the other two modes that box stays as it was.
    placePreview(pictureplacement::previewFromBoxes(available(), boxNumbers()));
}

void TBackSelectForm::Edit2KeyUp()
{
    if (pictureFile.isEmpty() || Edit2->text().trimmed().isEmpty())
        return;
    if (CheckBox2->isChecked())
        keepProportion(false);
    placePreview(pictureplacement::previewFromBoxes(available(), boxNumbers()));
}

void TBackSelectForm::chooseMode(QCheckBox *box)
{
    // Each box is set outright rather than toggled, so choosing the ticked mode again leaves it
    // ticked.
    for (QCheckBox *b : { CheckBox1, CheckBox2, CheckBox3 })
        b->setChecked(b == box);
    // Cropping shows the picture at natural size, cut off at the label's edges from the top left
    // corner. Both other modes stretch it to the label. BitBtn1Click reads this flag back to set
    // up the main window.
    Image1->setScaledContents(box != CheckBox1);
}

void TBackSelectForm::CheckBox1MouseDown() { chooseMode(CheckBox1); }

void TBackSelectForm::CheckBox2MouseDown() { chooseMode(CheckBox2); }

void TBackSelectForm::CheckBox3MouseDown() { chooseMode(CheckBox3); }

void TBackSelectForm::BitBtn1Click()
{
    // Closing does not end the method or destroy the form's widgets, so the boxes and modes can
    // still be read below.
    accept();
    if (pictureFile.isEmpty())
        return;
    // The window is closed; what follows still runs. A file that can no longer be read
    // changes nothing; a size box without digits stops after the picture is shown.
    const QImage image = readPicture(pictureFile);
    QLabel *picture = m_main ? m_main->Image1() : nullptr;
    if (picture)
        picture->setPixmap(QPixmap::fromImage(image));
    const QSize boxes = boxNumbers();
    if (m_main) {
        // The size comes from the image just read, not from m_picture, as the file may have
        // changed since it was chosen.
        picture->setGeometry(pictureplacement::onMainWindow(available(), boxes, image.size()));
        m_main->setBackgroundStretched(Image1->hasScaledContents());
    }
    ADOQ_changeimage->setParam(QStringLiteral("filename"), pictureFile);
    ADOQ_changeimage->setParam(QStringLiteral("width"), boxes.width());
    ADOQ_changeimage->setParam(QStringLiteral("height"), boxes.height());
    // The stored mode is 1 for cropping, 2 for proportional and 3 for free stretching. chooseMode
    // keeps one box ticked, so neither of the first two means the third.
    ADOQ_changeimage->setParam(QStringLiteral("list"),
        CheckBox1->isChecked()       ? 1
            : CheckBox2->isChecked() ? 2
                                     : 3);
    ADOQ_changeimage->execSQL();
}

void TBackSelectForm::BitBtn2Click() { reject(); }

bool TBackSelectForm::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == Edit1 || watched == Edit2) {
        // A key counts when it was pressed in this box too: the release of the Tab that
        // brought the focus here is not a key typed into it, nor is the release of the
        // Enter that pressed "确定" and closed the window.
        if (type == QEvent::KeyPress)
            m_keyDownIn = watched;
        // A key held down sends repeated releases; skipping them leaves one recalculation, when
        // the key is really let go.
        if (type == QEvent::KeyRelease && !static_cast<QKeyEvent *>(event)->isAutoRepeat()) {
            const bool typedHere = m_keyDownIn == watched && isVisible();
            // Cleared before the handler runs, since the handler may open a message box. Each
            // recalculation needs a fresh press in the box.
            m_keyDownIn = nullptr;
            if (typedHere && watched == Edit1)
                runGuarded([this] { Edit1KeyUp(); });
            else if (typedHere)
                runGuarded([this] { Edit2KeyUp(); });
        }
        // The size boxes are only watched; the event goes on, so the line edit still does its own
        // editing.
        return false;
    }
    auto *box = qobject_cast<QCheckBox *>(watched);
    if (!box)
        return false;
    // A press chooses the mode and is consumed, so the box does not toggle after it;
    // the space bar does the same from the keyboard.
    const bool space = (type == QEvent::KeyPress || type == QEvent::KeyRelease)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space;
    // Qt sends a double click in place of the second press, so both types must be caught or a
    // quick second click would reach the check box itself.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick
        || (space && type == QEvent::KeyPress)) {
        if (box == CheckBox1)
            CheckBox1MouseDown();
        else if (box == CheckBox2)
            CheckBox2MouseDown();
        else
            CheckBox3MouseDown();
        box->setFocus(Qt::MouseFocusReason);
        return true;
    }
    // The release is swallowed along with its press, because a button acts on the release. Other
    // keys, such as Tab, pass through.
    return type == QEvent::MouseButtonRelease || space;
}
