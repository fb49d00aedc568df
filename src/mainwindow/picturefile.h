// Reading the background picture files (BMP/DIB, icons, JPEG, GIF).
#pragma once

#include <QImage>
#include <QString>

// The picture in the file; a null image when it cannot be read.
QImage readPictureFile(const QString &file);
