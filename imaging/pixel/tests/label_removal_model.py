"""A model of the label-removal rules, written straight from their statement
and by brute force: label images and their rectangle tables come from
scipy.ndimage, and every decision is made pixel by pixel without the
shortcuts of the nodes it checks.

Tables are lists of [left, right, top, bottom, count]; record 0 is the
background, starting as [width, 0, height, 0, 0].
"""

import numpy as np
from scipy import ndimage

REMOVED = [0, 0, 0, 0, 0]


def label_with_table(mask):
    """8-connected labels numbered in raster order, and their table."""
    h, w = mask.shape
    labels, count = ndimage.label(mask, structure=np.ones((3, 3), dtype=int))
    table = [[w, 0, h, 0, 0]]
    for l, box in enumerate(ndimage.find_objects(labels), start=1):
        rows, cols = box
        table.append([cols.start, cols.stop - 1, rows.start, rows.stop - 1,
                      int((labels[box] == l).sum())])
    return labels.astype(np.uint32), table


def is_solid(labels, label, box, h):
    """A block of 2h + 1 rows by 2h columns of the label's own pixels, its
    centre inside the box less h on every side, in a box larger than 2h + 1
    both ways."""
    left, right, top, bottom, _ = box
    if bottom - top <= 2 * h or right - left <= 2 * h:
        return False
    rows, cols = labels.shape
    for y in range(top + h, bottom - h + 1):
        for x in range(left + h, right - h + 1):
            if y - h < 0 or y + h >= rows or x - h < 0 or x + h > cols:
                continue
            block = labels[y - h:y + h + 1, x - h:x + h]
            if (block == label).all():
                return True
    return False


def label_map(table, renumber):
    """Old label -> new label, and the table as it stands afterwards."""
    n = len(table)
    new = [0] * n
    if not renumber:
        for i in range(1, n):
            new[i] = i if table[i][4] else 0
        return new, table
    kept = [table[0]]
    for i in range(1, n):
        if table[i][4]:
            kept.append(list(table[i]))
            new[i] = len(kept) - 1
    return new, kept


def apply_map(labels, new, columns=None):
    """The label raster through the map; with `columns` (begin, end per row)
    only those columns of each row, a row whose end is below its begin left
    as it is. Labels the map does not know become 0."""
    lut = np.zeros(int(labels.max()) + 1 if labels.size else 1, dtype=np.uint32)
    lut[:min(len(new), lut.size)] = new[:lut.size]
    mapped = lut[labels]
    if columns is None:
        return mapped
    out = labels.copy()
    for y, (begin, end) in enumerate(columns):
        if begin <= end:
            out[y, begin:end + 1] = mapped[y, begin:end + 1]
    return out


def remove_thin_line(labels, table, width_limit, renumber):
    h = width_limit // 2
    table = [list(r) for r in table]
    for j in range(len(table)):
        if j == 0 or not table[j][4] or not is_solid(labels, j, table[j], h):
            table[j] = list(REMOVED)
    new, table = label_map(table, renumber)
    return apply_map(labels, new), table


def remove_area(labels, table, limits, renumber, columns=None):
    """`limits` (minimum count, width, height) for the limits mode, None
    for the marked-records mode."""
    table = [list(r) for r in table]
    if limits is not None:
        m = 2 ** 32
        for r in table:
            width = (r[1] - r[0] + 1) % m
            height = (r[3] - r[2] + 1) % m
            if r[4] < limits[0] or width < limits[1] or height < limits[2]:
                r[:] = REMOVED
    new, table = label_map(table, renumber)
    return apply_map(labels, new, columns), table
