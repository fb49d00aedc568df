// gdzc-render-title OUT_DIR: draws the program's title picture, as the splash window shows it
// (splash.png, with the note "正在启动……") and as the login window's banner (title.png). The
// program shows the two files from its resources; run this after changing the drawing and
// commit the pictures (resources/startup/).
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <cstdio>

namespace {

QImage titlePicture(bool startingNote)
{
    // Drawn in a 900 by 120 design space scaled to the 450 by 60 picture.
    QImage picture(450, 60, QImage::Format_RGB32);
    QPainter p(&picture);
    p.scale(0.5, 0.5);
    const QRect area(0, 0, 900, 120);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient green(0, 0, area.width(), area.height());
    green.setColorAt(0.0, QColor(10, 90, 40));
    green.setColorAt(0.55, QColor(40, 150, 70));
    green.setColorAt(1.0, QColor(150, 210, 110));
    p.fillRect(area, green);

    // Three ridges of "翠岭" behind the title.
    p.setPen(Qt::NoPen);
    const QColor ridges[]
        = { QColor(255, 255, 255, 40), QColor(255, 255, 255, 60), QColor(255, 255, 255, 85) };
    for (int i = 0; i < 3; ++i) {
        QPolygonF hill;
        const double base = area.height();
        const double x0 = 520 + i * 110;
        hill << QPointF(x0, base) << QPointF(x0 + 120, 30 + i * 18) << QPointF(x0 + 260, base);
        p.setBrush(ridges[i]);
        p.drawPolygon(hill);
    }

    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(52);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0, 0, 0, 90));
    p.drawText(area.adjusted(34, 4, 0, 4), Qt::AlignVCenter | Qt::AlignLeft,
        QStringLiteral("翠岭固定资产管理系统"));
    p.setPen(Qt::white);
    p.drawText(area.adjusted(30, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
        QStringLiteral("翠岭固定资产管理系统"));
    if (startingNote) {
        font.setPixelSize(22);
        font.setBold(false);
        p.setFont(font);
        p.setPen(QColor(255, 255, 220));
        p.drawText(area.adjusted(0, 0, -24, -10), Qt::AlignBottom | Qt::AlignRight,
            QStringLiteral("正在启动……"));
    }
    return picture;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: gdzc-render-title OUT_DIR\n", stderr);
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const auto &[name, note] : { std::pair { "splash.png", true }, { "title.png", false } }) {
        const QString path = out.filePath(QString::fromLatin1(name));
        if (!titlePicture(note).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}
