// What a PDF reader makes of a written PDF: its text layer and its page count, through
// poppler's pdftotext and pdfinfo.
#pragma once

#include <QString>

class QImage;

// The text of every page (pages end in form feeds), in reading order, or with `layout` as
// laid out on the page; a null string when pdftotext cannot be run.
QString pdfText(const QString &file, bool layout = false);
// The page count pdfinfo reads, or -1.
int pdfPageCount(const QString &file);
// One page (from 1) as pdftoppm renders it at `dpi`; a null image when it cannot be run.
QImage pdfPageImage(const QString &file, int page, int dpi = 50);
// The first character of `text` in the CJK and Kangxi radical blocks (U+2E80-U+2FDF), which no
// printed text of the program holds, as "U+XXXX 'c'"; empty when there is none.
QString firstRadical(const QString &text);
