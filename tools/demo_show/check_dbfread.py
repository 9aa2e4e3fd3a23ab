#!/usr/bin/python3
"""Opens every DBF file below the given folders with Debian's python3-dbfread and reads every record,
deleted ones included, with the OEM code page and strict decoding. Exit 0: all read; 1: a table failed;
77: dbfread is not installed (the caller skips)."""

import os
import sys

try:
    from dbfread import DBF
except ImportError:
    print("dbfread fehlt (python3-dbfread)")
    sys.exit(77)


def check(path):
    table = DBF(path, encoding="cp850", char_decode_errors="strict", load=True, ignore_missing_memofile=True)
    names = [f.name for f in table.fields]
    for record in list(table.records) + list(table.deleted):
        if list(record.keys()) != names:
            raise ValueError("Felder eines Satzes weichen vom Kopf ab")
    return len(table.records), len(table.deleted)


def main(folders):
    if not folders:
        print("Aufruf: check_dbfread.py ORDNER...")
        return 2
    failed = 0
    seen = 0
    for folder in folders:
        for root, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.upper().endswith(".DBF"):
                    continue
                path = os.path.join(root, name)
                seen += 1
                try:
                    live, deleted = check(path)
                    print("ok %s: %d Saetze, %d geloescht" % (path, live, deleted))
                except Exception as error:  # every failure of the reader counts
                    failed += 1
                    print("FEHLER %s: %s: %s" % (path, type(error).__name__, error))
    if seen == 0:
        print("keine DBF-Datei gefunden")
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
