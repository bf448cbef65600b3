#!/usr/bin/env python3
"""Writes the code page 932 fixture of the data file tests, once.

Python's own cp932 codec is the independent reference: the reader must turn
the fixture's bytes into exactly the text Python gives, and the writer must
turn that text back into the same bytes.

tests/data/cp932_all.csv           164 "label,value" CR LF lines in code page 932:
                                   printable ASCII, half-width katakana, then every
                                   double-byte code that maps one-to-one (it decodes,
                                   and no other code gives its character).
tests/data/cp932_all.expected.txt  the same lines as UTF-8 text, LF line ends.
"""
from pathlib import Path

LINES = 164

def one_to_one_double_byte():
    codes_of = {}
    for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
        for trail in range(0x40, 0xFD):
            code = bytes([lead, trail])
            try:
                char = code.decode("cp932")
            except UnicodeDecodeError:
                continue
            codes_of.setdefault(char, []).append(code)
    # A character with several codes (the NEC and IBM duplicates) is written
    # back as only one of them, and which one is Windows' choice, not Python's:
    # Python writes the NEC-selected ED/EE codes where Windows writes FA to FC.
    return sorted((codes[0], char) for char, codes in codes_of.items() if len(codes) == 1)

def main():
    root = Path(__file__).resolve().parent.parent
    records = [
        # No comma (the field separator) and no blank at either end.
        ("ASCII", "".join(chr(c) for c in range(0x21, 0x7F) if c != ord(","))),
        ("半角カナ", "".join(bytes([c]).decode("cp932") for c in range(0xA1, 0xE0))),
    ]
    chars = one_to_one_double_byte()
    line_count = LINES - len(records)
    for line in range(line_count):
        chunk = chars[line * len(chars) // line_count:(line + 1) * len(chars) // line_count]
        records.append(("DBCS-" + chunk[0][0].hex().upper(), "".join(c for _, c in chunk)))
    assert len(records) == LINES, len(records)

    data = b"".join(label.encode("cp932") + b"," + value.encode("cp932") + b"\r\n" for label, value in records)
    text = "".join(label + "," + value + "\n" for label, value in records)
    (root / "tests/data/cp932_all.csv").write_bytes(data)
    (root / "tests/data/cp932_all.expected.txt").write_bytes(text.encode("utf-8"))
    print(f"{len(chars)} double-byte characters in {LINES} lines, {len(data)} bytes")

if __name__ == "__main__":
    main()
