// Window placement: dialogs are centred at every opening, not only at the first.
#include "fixture.h"

#include "assets/assetsearchform.h"
#include "masterdata/custodianaddform.h"
#include "masterdata/custodianform.h"
#include "masterdata/lookupeditorform.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <functional>

namespace {

// Centred within the frame's width: a first showing is placed before its frame is known.
bool centred(const QWidget *window)
{
    const QPoint off = window->frameGeometry().center()
        - QGuiApplication::primaryScreen()->availableGeometry().center();
    const int slack = 1 + (window->frameGeometry().height() - window->height()) / 2;
    return qAbs(off.x()) <= slack && qAbs(off.y()) <= slack;
}

} // namespace

class ScreensTest : public QObject
{
    Q_OBJECT
private slots:
    void dialogsCentredAtEveryOpening_data();
    void dialogsCentredAtEveryOpening();
};

void ScreensTest::dialogsCentredAtEveryOpening_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("asset search") << "TzccxForm";
    QTest::newRow("lookup editor") << "TdaszForm";
    QTest::newRow("add custodian") << "TbgrysingleForm";
}

void ScreensTest::dialogsCentredAtEveryOpening()
{
    QFETCH(QString, dialog);
    TestFolder t;
    TzccxForm search(t.connection());
    TdaszForm lookups(t.connection());
    TbgrysingleForm addCustodian(t.connection());
    TbgryForm custodians(t.connection(), &addCustodian);
    addCustodian.setListForm(&custodians);
    QDialog *window = nullptr;
    std::function<void()> open;
    if (dialog == "TzccxForm") {
        window = &search;
        open = [&] { search.open(); };
    } else if (dialog == "TdaszForm") {
        window = &lookups;
        open = [&] { lookups.open(TdaszForm::Categories); };
    } else {
        window = &addCustodian;
        open = [&] { custodians.BitBtn1Click(); };
    }
    for (int opening = 1; opening <= 2; ++opening) {
        open(); // the recording host shows it without waiting
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY2(centred(window), qPrintable(QStringLiteral("opening %1").arg(opening)));
        window->reject();
        QVERIFY(!window->isVisible());
        // Where a window manager may leave it after a showing: a little lower.
        window->move(window->pos() + QPoint(0, 30));
    }
}

GDZC_TEST_MAIN(ScreensTest)
#include "tst_screens.moc"
