#!/usr/bin/env python3
"""Makes the eight Tessly font files as renamed copies of the system's DejaVu faces.

The bundle's font table (fonts.json) names the DejaVu file behind each Tessly face. DejaVu's
licence lets modified copies ship when they carry another name, so every copy gets the Tessly
family, style, full and PostScript names; the glyphs, metrics and the licence texts stay.

Usage: make_tessly_fonts.py FONT_TABLE OUTPUT_DIR [OUTPUT_DIR ...]
"""

import json
import os
import subprocess
import sys

from fontTools.ttLib import TTFont

# PostScript name -> (legacy family, legacy style, typographic style). The four faces a legacy
# style-linked family holds (regular, bold, italic, bold italic) stay in "Tessly"; light and
# medium get families of their own, as usual for extra weights.
FACES = {
    "Tessly-Regular": ("Tessly", "Regular", "Regular"),
    "Tessly-Italic": ("Tessly", "Italic", "Italic"),
    "Tessly-Bold": ("Tessly", "Bold", "Bold"),
    "Tessly-BoldItalic": ("Tessly", "Bold Italic", "Bold Italic"),
    "Tessly-Light": ("Tessly Light", "Regular", "Light"),
    "Tessly-LightItalic": ("Tessly Light", "Italic", "Light Italic"),
    "Tessly-Medium": ("Tessly Medium", "Regular", "Medium"),
    "Tessly-MediumItalic": ("Tessly Medium", "Italic", "Medium Italic"),
}


def system_font_files():
    """File name -> path of every font fontconfig knows."""
    listing = subprocess.run(["fc-list", "--format", "%{file}\n"], check=True,
                             capture_output=True, text=True).stdout
    files = {}
    for path in listing.splitlines():
        files.setdefault(os.path.basename(path), path)
    return files


def renamed(source, postscript):
    family, style, typographic_style = FACES[postscript]
    font = TTFont(source, recalcTimestamp=False)
    names = font["name"]
    full = "Tessly " + typographic_style
    values = {
        1: family,
        2: style,
        3: postscript + "; renamed DejaVu",
        4: full,
        6: postscript,
        16: "Tessly",
        17: typographic_style,
    }
    # Drop every record that still carries the old family; keep copyright and licence texts.
    names.names = [record for record in names.names if record.nameID not in values]
    for name_id, value in values.items():
        names.setName(value, name_id, 3, 1, 0x409)  # Windows, Unicode BMP, English
        names.setName(value, name_id, 1, 0, 0)  # Macintosh, Roman, English
    return font


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as table_file:
        table = json.load(table_file)
    files = system_font_files()
    for postscript in FACES:
        source_name = table.get(postscript)
        if source_name not in files:
            sys.stderr.write(f"no system font file {source_name!r} for {postscript}\n")
            return 1
        font = renamed(files[source_name], postscript)
        for output_dir in argv[2:]:
            os.makedirs(output_dir, exist_ok=True)
            font.save(os.path.join(output_dir, postscript + ".ttf"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
