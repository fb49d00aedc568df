// Reading the background picture files.
#include "mainwindow/picturefile.h"

#include <QImageReader>

QImage readPictureFile(const QString &file)
{
    // By content first: a .dib file is a bitmap with its file header, which Qt's reader
    // for the "dib" suffix (a bitmap without one) refuses; then by the suffix.
    for (const bool byContent : { true, false }) {
        QImageReader reader(file);
        reader.setDecideFormatFromContent(byContent);
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (!image.isNull())
            return image;
    }
    return {};
}
