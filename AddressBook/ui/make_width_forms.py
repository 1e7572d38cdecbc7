#!/usr/bin/env python3
# Writes width_forms.inc beside this script: every character that Unicode
# decomposes as <wide> or <narrow>, with the character it is a width form
# of, ascending. The list comparer folds these before it collates.
import os
import unicodedata

rows = []
for cp in range(0x110000):
    d = unicodedata.decomposition(chr(cp))
    if d.startswith('<wide>') or d.startswith('<narrow>'):
        target = int(d.split()[1], 16)
        rows.append(f'{{0x{cp:04X}, 0x{target:04X}}},')
path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'width_forms.inc')
with open(path, 'w') as f:
    f.write(f'// Width forms of Unicode {unicodedata.unidata_version} (make_width_forms.py): '
            '{form, ordinary character}.\n')
    for i in range(0, len(rows), 5):
        f.write(' '.join(rows[i:i + 5]) + '\n')
