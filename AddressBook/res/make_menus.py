#!/usr/bin/env python3
# Writes the editor's menus as XRC files beside this script (menu_<n>.xrc,
# English). Items are named by number, which XRC takes as the items' ids:
# the command number less 30000, as wxWidgets takes menu ids below 32767
# only (the windows add it back, AddressBook/ui/quillmere_ids.h). Run again
# after changing a menu.
import html
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SEP = None
WX_ID_OFFSET = 30000


def item(cmd, label, kind=None):
    return ('item', cmd, label, kind)


def popup(label, items):
    return ('popup', label, items)


def render(entries, indent):
    pad = ' ' * indent
    out = []
    for e in entries:
        if e is SEP:
            out.append(f'{pad}<object class="separator"/>')
        elif e[0] == 'popup':
            out.append(f'{pad}<object class="wxMenu">')
            out.append(f'{pad}  <label>{html.escape(e[1], quote=False)}</label>')
            out += render(e[2], indent + 2)
            out.append(f'{pad}</object>')
        else:
            _, cmd, label, kind = e
            out.append(f'{pad}<object class="wxMenuItem" name="{cmd - WX_ID_OFFSET}">')
            out.append(f'{pad}  <label>{html.escape(label, quote=False)}</label>')
            if kind == 'check':
                out.append(f'{pad}  <checkable>1</checkable>')
            out.append(f'{pad}</object>')
    return out


def write(number, entries, bar=False):
    cls = 'wxMenuBar' if bar else 'wxMenu'
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<resource version="2.5.3.0">',
             f'  <object class="{cls}" name="menu_{number}">']
    lines += render(entries, 4)
    lines += ['  </object>', '</resource>']
    with open(os.path.join(HERE, f'menu_{number}.xrc'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


fax_new = popup('&Fax', [item(32812, 'New &Entry...'), item(32813, 'New &Group...')])
mail_new = popup('&E-Mail', [item(32814, 'New &Entry...'), item(32815, 'New &Group...')])
printer_new = [fax_new, mail_new, item(32808, '&Server...')]
pc_fax_new = [item(32809, 'New &Entry...'), item(32810, 'New &Group...')]

sort = [
    item(32789, 'T&ype', 'check'), item(32790, 'Register / Gro&up', 'check'),
    item(32791, '&ID', 'check'), item(32792, '&Name', 'check'),
    item(32793, 'Register / Group In&formation', 'check'), item(32794, 'Co&mpany', 'check'),
    item(32795, 'No&te', 'check'), item(32796, 'Se&rver Type', 'check'),
    item(32797, '&Share Name', 'check'), item(32798, 'Upd&ated On', 'check'),
    item(32799, '&Phone Number', 'check'), item(32800, '&E-Mail Address', 'check'),
    item(32801, 'Ser&ver Name / IP Address', 'check'), item(32802, 'Pat&h', 'check'),
    item(32803, '&Login Name', 'check'), item(32804, 'P&ort Number', 'check'),
]

# 128: the main window's menu bar.
write(128, [
    popup('&File', [
        item(32771, '&Check for Updated Information'), SEP,
        item(32772, '&New PC Fax Address Book File...'),
        item(32773, '&Open PC Fax Address Book File...'), SEP,
        item(32777, 'Save &All'),
        popup('&Save', [item(32779, 'Save P&rinter Address Book'),
                        item(32778, 'Save &PC Fax Address Book')]),
        item(32780, 'Save &PC Fax Address Book as...'), SEP,
        item(32774, '&Import...'), item(32848, '&Export...'), SEP,
        item(32861, '&Backup Printer Address Book...'),
        item(32862, 'Res&tore Printer Address Book...'), SEP,
        item(32781, 'En&vironmental Settings...'), SEP,
        item(57665, 'E&xit'),
    ]),
    popup('&Edit', [
        item(57643, '&Undo\tCtrl+Z'), item(57644, '&Redo\tCtrl+Y'), SEP,
        item(57634, '&Copy\tCtrl+C'), item(57637, '&Paste\tCtrl+V'),
        item(32783, '&Delete\tDel'), SEP,
        item(57642, 'Select &All\tCtrl+A'), SEP,
        item(57636, '&Search...\tCtrl+F'),
    ]),
    popup('&View', [
        popup('&Toolbar', [item(32785, '&Standard', 'check'), item(32786, 'S&earch', 'check')]),
        item(59393, '&Status Bar', 'check'), SEP,
        popup('S&ort', sort),
        item(32788, '&Customize View...'),
    ]),
    popup('&Tool', [
        popup('New (&Printer Address Book)', printer_new),
        popup('New (P&C Fax Address Book)', pc_fax_new), SEP,
        item(32806, '&Edit...'), SEP,
        item(32807, 'E-Mail &Message Settings...'),
    ]),
    popup('&Help', [item(57670, '&Help\tF1'), SEP, item(57664, '&About Brindlecote...')]),
], bar=True)

# The toolbar's drop-down menus: each holds one popup, which is shown.
write(138, [popup('Save', [item(32777, 'Save &All'), item(32778, 'Save &PC Fax Address Book'),
                           item(32779, 'Save P&rinter Address Book')])])
write(139, [popup('New (Printer Address Book)', printer_new)])
write(140, [popup('New (PC Fax Address Book)', pc_fax_new)])
write(143, [popup('Dummy', [item(32860, 'Dummy')])])

# The "New" context menus: 174 and 180 are the sources, 175 the target
# with its placeholder 32860; 177 to 179 the tree's menus around them.
write(174, [popup('New (&Printer Address Book)', printer_new)])
write(180, [popup('New (P&C Fax Address Book)', pc_fax_new)])
write(175, [popup('Menu', [popup('&New', [item(32860, 'Placeholder')])])])
write(177, [popup('Menu', [item(32860, 'Placeholder'), SEP, item(57637, '&Paste')])])
write(178, [popup('Menu', [item(32860, 'Placeholder'), SEP,
                       item(32807, 'E-Mail &Message Settings...'), SEP, item(57637, '&Paste')])])
write(179, [popup('Menu', [item(32808, '&New...'), SEP, item(57637, '&Paste')])])

# The list's context menus: 172 for the selected rows, 171 with the New
# items of the category in place of its placeholder when nothing is.
write(171, [popup('Menu', [item(32860, 'Placeholder'), SEP, item(57642, 'Select All'),
                           item(57636, 'Search...'), SEP, item(57637, 'Paste')])])
write(172, [popup('Menu', [item(32806, 'Edit...'), SEP, item(57642, 'Select All'),
                           item(57636, 'Search...'), SEP, item(57634, 'Copy'),
                           item(32783, 'Delete')])])
