#!/usr/bin/env python3
"""Makes a print font: a copy of one face of a CJK font (collection) whose printed text reads
back from a PDF as exactly the characters that were drawn.

Qt's PDF writer names each embedded glyph by the lowest code point the font's character map
gives it. Two things of the Noto CJK faces defeat that: the CJK and Kangxi radicals
(U+2E80-U+2FDF) share their glyphs with ideographs and come first, so 入 reads back as ⼊; and
glyph substitutions (the Latin 'locl' digits after letters, ligatures) draw glyphs that no code
point maps to, which vanish from the text layer. The copy drops both: the radicals from the
character map and the substitution table, and gets a family name of its own.
"""
import argparse
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.DefaultTable import DefaultTable

RADICALS = range(0x2E80, 0x2FE0)


def open_face(path, family):
    for number in range(64):
        try:
            font = TTFont(path, fontNumber=number, lazy=True, recalcBBoxes=False,
                          recalcTimestamp=False)
        except Exception:
            break
        if font["name"].getDebugName(1) == family:
            return font
        if not path.lower().endswith((".ttc", ".otc")):
            break
    sys.exit(f"{path}: no face of the family {family}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source", help="font file or collection")
    parser.add_argument("output", help="the copy (.otf)")
    parser.add_argument("--face", required=True, help="family name of the face to copy")
    parser.add_argument("--family", required=True, help="family name of the copy")
    args = parser.parse_args()

    font = open_face(args.source, args.face)
    for table in font["cmap"].tables:
        if table.isUnicode():
            for code in [c for c in table.cmap if c in RADICALS]:
                del table.cmap[code]
    if "GSUB" in font:
        del font["GSUB"]

    style = font["name"].getDebugName(2) or "Regular"
    full = args.family if style == "Regular" else f"{args.family} {style}"
    names = {1: args.family, 3: full, 4: full, 6: full.replace(" ", "-"), 16: args.family, 17: style}
    for record in font["name"].names:
        if record.nameID in names:
            record.string = names[record.nameID]

    # Tables read only to reach the character map (the outlines, for the glyph order) are
    # written back as they were: compiling the outlines again takes minutes.
    for tag in font.keys():
        if tag not in ("cmap", "name", "GlyphOrder") and font.isLoaded(tag):
            raw = DefaultTable(tag)
            raw.data = font.reader[tag]
            font.tables[tag] = raw
    font.save(args.output)


if __name__ == "__main__":
    main()
