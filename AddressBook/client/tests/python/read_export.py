"""Reads an exported CSV file with Python's csv module and prints its rows as
JSON (the system code page here is UTF-8)."""
import csv
import json
import sys

with open(sys.argv[1], newline="", encoding="utf-8") as f:
    print(json.dumps(list(csv.reader(f)), ensure_ascii=False))
