#!/usr/bin/env python3
# Reads the editor's profile key from a key-store file (registry-export
# text) on its own, and prints its binary values as JSON: the bytes in hex
# and, for the main window's values, the little-endian integers Python's
# struct finds in them.
#   read_profile.py <user.reg>
import json
import re
import struct
import sys

KEY = '[HKEY_CURRENT_USER\\Software\\Kelo Vekar\\Pelvorant M5570 QD\\Brindlecote]'
FORMS = {
    'WindowPosition': '<IIIiiiiiiii',
    'WindowPosition_Pane1': '<ii',
    'WindowPosition_Pane2': '<ii',
    'ToolBarVisible': '<ii',
    'Config': '<iiii',
}

text = open(sys.argv[1], encoding='utf-8').read().replace('\\\n  ', '')
section = None
values = {}
for line in text.splitlines():
    if line.startswith('['):
        section = line.strip()
        continue
    if section != KEY:
        continue
    m = re.match(r'^"((?:[^"\\]|\\.)*)"=(.*)$', line)
    if not m:
        continue
    name, data = m.group(1), m.group(2)
    if data.startswith('hex:'):
        raw = bytes(int(b, 16) for b in data[4:].split(',') if b)
        entry = {'hex': raw.hex(), 'size': len(raw)}
        form = FORMS.get(name)
        if form and struct.calcsize(form) == len(raw):
            entry['ints'] = list(struct.unpack(form, raw))
        values[name] = entry
    elif data.startswith('"'):
        values[name] = {'text': data[1:-1]}
    elif data.startswith('dword:'):
        values[name] = {'dword': int(data[6:], 16)}
print(json.dumps(values))
