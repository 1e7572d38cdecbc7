"""Reads a PC-fax book file with the independent reader of the library's
tests (kvd_book.read_book, in the folder given second) and prints its
entries and groups as JSON."""
import json
import sys

sys.path.insert(0, sys.argv[2])
from kvd_book import read_book  # noqa: E402

with open(sys.argv[1], "rb") as f:
    entries, groups = read_book(f.read())
print(json.dumps({"entries": [{k: e[k] for k in ("number", "name", "phone", "company", "note")}
                              for e in entries],
                  "groups": [{k: g[k] for k in ("number", "name", "members")} for g in groups]},
                 ensure_ascii=False))
