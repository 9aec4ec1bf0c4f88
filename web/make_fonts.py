#!/usr/bin/python3
"""The fonts the browser build ships: make_fonts.py CONTENT_DIR OUT_DIR.

DejaVu Sans (regular and bold) goes whole: a player's name may hold any
Latin or Cyrillic letter. Noto Sans CJK (its Simplified Chinese and its
Japanese face) is cut down to the characters of the game's own texts (every
text and JSON file of the content) and CJK punctuation: the whole collection
is some 20 MB a face, the cut a few hundred KB. Only Debian's fonts are read
(fonts-dejavu-core, fonts-noto-cjk).
"""
import os
import shutil
import subprocess
import sys

DEJAVU = "/usr/share/fonts/truetype/dejavu"
NOTO_CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
# The faces of the collection, by its own order.
CJK_FACES = {"NotoSansCJK-JP.otf": 0, "NotoSansCJK-SC.otf": 2}


def content_characters(content_dir):
    found = set()
    for folder, _, files in os.walk(content_dir):
        for name in files:
            if not name.endswith((".txt", ".json")):
                continue
            with open(os.path.join(folder, name), encoding="utf-8", errors="ignore") as text:
                found.update(text.read())
    return found


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_fonts.py CONTENT_DIR OUT_DIR")
    content_dir, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    for name in ("DejaVuSans.ttf", "DejaVuSans-Bold.ttf"):
        shutil.copyfile(os.path.join(DEJAVU, name), os.path.join(out_dir, name))
    characters = content_characters(content_dir)
    characters.update(chr(c) for c in range(0x20, 0x7F))
    characters.update(chr(c) for c in range(0x3000, 0x3040))  # CJK symbols and punctuation
    characters.update(chr(c) for c in range(0xFF00, 0xFFF0))  # full-width forms
    text_file = os.path.join(out_dir, "characters.txt")
    with open(text_file, "w", encoding="utf-8") as out:
        out.write("".join(sorted(c for c in characters if c.isprintable())))
    for name, index in CJK_FACES.items():
        subprocess.run(["/usr/bin/pyftsubset", NOTO_CJK, f"--font-number={index}", f"--text-file={text_file}",
                        "--layout-features=*", "--notdef-outline", f"--output-file={os.path.join(out_dir, name)}"],
                       check=True)
    os.remove(text_file)


if __name__ == "__main__":
    main()
