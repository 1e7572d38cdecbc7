#!/usr/bin/env python3
# Writes the editor's record, settings and message dialogs as XRC files
# beside this script (dialog_<n>.xrc, English). Controls are named by
# number ("IDC_<n>"; OK and Cancel by their wx ids); sizes given in dialog
# units keep the layout of the templates the dialogs were drawn for. Run
# again after changing a dialog.
import html
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def esc(text):
    return html.escape(text, quote=False).replace('\n', '\\n')


def label(n, text):
    return ('label', n, text)


def edit(n, width=None, cls=None, multiline=False, height=None, number=False, password=False):
    return ('edit', n, width, cls, multiline, height, number, password)


def check(n, text):
    return ('check', n, text)


def radio(n, text, first=False):
    return ('radio', n, text, first)


def lst(n, w, h, cls=None, single=False):
    return ('list', n, w, h, cls, single)


def button(n, text, default=False):
    return ('button', n, text, default)


def choice(n, width):
    # A drop-down list; the dialog fills it.
    return ('choice', n, width)


def icon(n, size=32):
    return ('icon', n, size)


def col(*items, expand=False):
    return ('col', items, expand)


def row(*items):
    return ('row', items)


def grid(*pairs):
    # Labels and their fields in two aligned columns, the fields growing.
    return ('grid', pairs)


def box(n, text, *items):
    return ('box', n, text, items)


LINE = ('line',)
SPACE = ('space',)


def name_of(n):
    if n == 1:
        return 'wxID_OK'
    if n == 2:
        return 'wxID_CANCEL'
    return f'IDC_{n}'


def control(item, pad):
    kind = item[0]
    p = pad
    if kind == 'label':
        return [f'{p}<object class="wxStaticText" name="{name_of(item[1])}">',
                f'{p}  <label>{esc(item[2])}</label>', f'{p}</object>']
    if kind == 'edit':
        _, n, width, cls, multiline, height, number, password = item
        if cls in (EDIT, DRAG):
            # The dialog puts its own edit in this place (templates of a
            # language library may not name classes of the program).
            return [f'{p}<object class="unknown" name="{name_of(n)}">',
                    f'{p}  <size>{width or 100},{height or 12}d</size>', f'{p}</object>']
        out = [f'{p}<object class="wxTextCtrl" name="{name_of(n)}">']
        styles = []
        if multiline:
            styles += ['wxTE_MULTILINE', 'wxTE_PROCESS_ENTER']
        if password:
            styles.append('wxTE_PASSWORD')
        if styles:
            out.append(f'{p}  <style>{"|".join(styles)}</style>')
        if width or height:
            out.append(f'{p}  <size>{width or -1},{height or -1}d</size>')
        out.append(f'{p}</object>')
        return out
    if kind == 'check':
        return [f'{p}<object class="wxCheckBox" name="{name_of(item[1])}">',
                f'{p}  <label>{esc(item[2])}</label>', f'{p}</object>']
    if kind == 'radio':
        out = [f'{p}<object class="wxRadioButton" name="{name_of(item[1])}">',
               f'{p}  <label>{esc(item[2])}</label>']
        if item[3]:
            out.append(f'{p}  <style>wxRB_GROUP</style>')
        out.append(f'{p}</object>')
        return out
    if kind == 'list':
        _, n, w, h, cls, single = item
        if cls == PICK:
            # The dialog puts its dragging list in this place.
            return [f'{p}<object class="unknown" name="{name_of(n)}">', f'{p}  <size>{w},{h}d</size>',
                    f'{p}</object>']
        style = 'wxLC_REPORT|wxBORDER_SUNKEN' + ('|wxLC_SINGLE_SEL' if single else '')
        return [f'{p}<object class="wxListCtrl" name="{name_of(n)}">',
                f'{p}  <style>{style}</style>', f'{p}  <size>{w},{h}d</size>', f'{p}</object>']
    if kind == 'button':
        out = [f'{p}<object class="wxButton" name="{name_of(item[1])}">',
               f'{p}  <label>{esc(item[2])}</label>']
        if item[3]:
            out.append(f'{p}  <default>1</default>')
        out.append(f'{p}</object>')
        return out
    if kind == 'choice':
        return [f'{p}<object class="wxChoice" name="{name_of(item[1])}">',
                f'{p}  <size>{item[2]},-1d</size>', f'{p}</object>']
    if kind == 'icon':
        return [f'{p}<object class="wxStaticBitmap" name="{name_of(item[1])}">',
                f'{p}  <size>{item[2]},{item[2]}</size>', f'{p}</object>']
    raise ValueError(kind)


def sizer_items(items, orient, pad):
    out = []
    for it in items:
        kind = it[0]
        if kind == 'line':
            out += [f'{pad}<object class="sizeritem">', f'{pad}  <flag>wxEXPAND|wxTOP|wxBOTTOM</flag>',
                    f'{pad}  <border>4</border>', f'{pad}  <object class="wxStaticLine"/>',
                    f'{pad}</object>']
            continue
        if kind == 'space':
            out += [f'{pad}<object class="spacer">', f'{pad}  <option>1</option>', f'{pad}</object>']
            continue
        expand = orient == 'wxVERTICAL' and kind in ('row', 'box', 'list', 'grid')
        option = 1 if kind == 'col' and it[2] else 0
        flag = 'wxALL' + ('|wxEXPAND' if expand or option else '')
        if orient == 'wxHORIZONTAL' and kind in ('label', 'check', 'radio', 'edit', 'button'):
            flag += '|wxALIGN_CENTER_VERTICAL'
        out += [f'{pad}<object class="sizeritem">']
        if option:
            out.append(f'{pad}  <option>{option}</option>')
        out += [f'{pad}  <flag>{flag}</flag>', f'{pad}  <border>3</border>']
        inner = pad + '  '
        if kind == 'row':
            out += [f'{inner}<object class="wxBoxSizer">', f'{inner}  <orient>wxHORIZONTAL</orient>']
            out += sizer_items(it[1], 'wxHORIZONTAL', inner + '  ')
            out.append(f'{inner}</object>')
        elif kind == 'grid':
            out += [f'{inner}<object class="wxFlexGridSizer">', f'{inner}  <cols>2</cols>',
                    f'{inner}  <growablecols>1</growablecols>']
            flat = [x for pair in it[1] for x in pair]
            out += sizer_items(flat, 'wxHORIZONTAL', inner + '  ')
            out.append(f'{inner}</object>')
        elif kind == 'col':
            out += [f'{inner}<object class="wxBoxSizer">', f'{inner}  <orient>wxVERTICAL</orient>']
            out += sizer_items(it[1], 'wxVERTICAL', inner + '  ')
            out.append(f'{inner}</object>')
        elif kind == 'box':
            out += [f'{inner}<object class="wxStaticBoxSizer" name="{name_of(it[1])}">',
                    f'{inner}  <orient>wxVERTICAL</orient>', f'{inner}  <label>{esc(it[2])}</label>']
            out += sizer_items(it[3], 'wxVERTICAL', inner + '  ')
            out.append(f'{inner}</object>')
        else:
            out += control(it, inner)
        out.append(f'{pad}</object>')
    return out


OK_CANCEL_HELP = row(SPACE, button(1, 'OK', True), button(2, 'Cancel'), button(1080, '&Help'))


def dialog(n, title, comment, items, buttons=OK_CANCEL_HELP):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             f'<!-- Dialog {n}: {comment} Written by make_dialogs.py. -->',
             '<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">',
             f'  <object class="wxDialog" name="dialog_{n}">',
             f'    <title>{esc(title)}</title>',
             '    <style>wxDEFAULT_DIALOG_STYLE</style>',
             '    <object class="wxBoxSizer">', '      <orient>wxVERTICAL</orient>']
    body = list(items) + ([LINE, buttons] if buttons else [])
    lines += sizer_items(body, 'wxVERTICAL', '      ')
    lines += ['    </object>', '  </object>', '</resource>', '']
    with open(os.path.join(HERE, f'dialog_{n}.xrc'), 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines))


EDIT = 'CDlgCtrlEdit'  # made by the dialog, not by the loader
DRAG = 'CDragEdit'  # made by the page, not by the loader
PICK = 'CDlgListCtrl'  # made by the dialog, not by the loader


def page(n, comment, items):
    # A page of a wizard: a panel the wizard's page is loaded into, its
    # header (title 1040, subtitle 1041) filled by the page.
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             f'<!-- Dialog {n}: {comment} Written by make_dialogs.py. -->',
             '<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">',
             f'  <object class="wxPanel" name="dialog_{n}">',
             '    <object class="wxBoxSizer">', '      <orient>wxVERTICAL</orient>']
    body = [label(1040, ' '), label(1041, ' '), LINE] + list(items)
    lines += sizer_items(body, 'wxVERTICAL', '      ')
    lines += ['    </object>', '  </object>', '</resource>', '']
    with open(os.path.join(HERE, f'dialog_{n}.xrc'), 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines))


def entry_dialog(n, comment, id_label, number_label, number_id, number_label_id):
    dialog(n, '', comment, [
        row(label(1030, id_label), edit(1031, 45, EDIT), check(1032, 'Spe&cify an Address Number')),
        grid((label(1033, '&Name :'), edit(1034, 220, EDIT)),
             (label(number_label_id, number_label), edit(number_id, 220))),
        LINE,
        label(1037, 'This Entry is a member &of :'),
        row(lst(1038, 201, 100), col(button(1039, 'Group &Membership...'))),
    ])


def group_dialog(n, comment):
    dialog(n, '', comment, [
        row(label(1030, '&Group ID :'), edit(1031, 45, EDIT), check(1032, 'Specify an Address &Number')),
        row(label(1051, 'G&roup Name :'), edit(1052, 200, EDIT)),
        LINE,
        label(1053, 'M&embers in Group :'),
        row(lst(1054, 201, 100), col(button(1039, 'Group &Membership...'))),
    ])


dialog(138, '', 'the membership picker: candidates left, chosen right.', [
    row(col(label(1044, 'List :'), lst(1045, 115, 145, PICK)),
        col(SPACE, button(1046, '&Add >>'), button(1022, '<< &Delete'), SPACE),
        col(label(1053, 'Chosen :'), lst(1038, 115, 145, PICK))),
])
dialog(165, 'Confirm', 'the members of a group before it is saved.', [
    row(icon(1041), col(label(1042, 'Confirm members of the group and press OK to save.'),
                        label(1032, 'There are 0 entries.'))),
    lst(1033, 250, 120),
])
entry_dialog(135, 'a fax speed-dial entry.', '&Speed Dial Number :', '&Phone Number :', 1036, 1035)
entry_dialog(139, 'an e-mail entry.', 'A&ddress ID :', '&E-Mail Address :', 1057, 1056)
group_dialog(166, 'a fax group.')
group_dialog(167, 'an e-mail group.')
dialog(141, '', 'a PC-fax entry.', [
    grid((label(1033, '&Name :'), edit(1034, 200, EDIT)),
         (label(1035, '&Phone Number :'), edit(1036, 200)),
         (label(1007, '&Company :'), edit(1008, 200)),
         (label(1010, 'No&te :'), edit(1011, 200, multiline=True, height=40))),
    LINE,
    label(1037, 'This Entry is a member &of :'),
    row(lst(1038, 201, 80), col(button(1039, 'Group &Membership...'))),
])
dialog(163, '', 'a PC-fax group.', [
    row(label(1051, 'G&roup Name :'), edit(1052, 200, EDIT)),
    LINE,
    label(1053, 'M&embers in Group :'),
    row(lst(1054, 201, 100), col(button(1039, 'Group &Membership...'))),
])
dialog(130, 'Environmental Settings', 'the editor\'s own settings.', [
    check(1003, '&Retrieve device information'),
    box(1045, 'New Speed Dial Assignment',
        radio(1006, 'Start from the next available &smallest Speed Dial ID', True),
        radio(1007, 'Start from the next available &largest Speed Dial ID')),
    box(1046, 'Search Setup', radio(1026, 'Real-&time', True), radio(1027, 'Press &Enter to Start')),
    button(1088, 'Reset "&Do not show this message again"'),
])
dialog(164, 'Unable to connect to the device', 'the device could not be read.', [
    row(icon(1030), label(1047, 'Unable to retrieve address data from the device.\n'
                                'The USB may be disconnected, or the power may be off.\n'
                                'Only PC Fax Address Book will be shown.')),
    check(1031, '&Do not show this message again.'),
], buttons=row(SPACE, button(1, 'OK', True)))
dialog(131, 'Search', 'the modeless search of the record list.', [
    row(col(label(1008, '&Index :'), edit(1009, 150), label(1010, '&Search Options :'),
            choice(1011, 150), box(1012, 'Search from', row(radio(1013, '&Up', True),
                                                           radio(1014, '&Down')))),
        col(button(1016, '&Next', True), button(1015, '&Clear'), button(2, 'Close'),
            button(1080, '&Help'))),
], buttons=None)
dialog(132, 'Customize View', 'the optional columns of the record list.', [
    row(col(label(1017, 'Select items'), lst(1019, 100, 130, PICK)),
        col(SPACE, button(1021, '&Add >>'), button(1022, '<< &Delete'), SPACE),
        col(label(1018, 'Items to Display'), lst(1020, 100, 130, PICK)),
        col(SPACE, button(1024, '&Up'), button(1023, 'Do&wn'), SPACE)),
    row(button(1025, '&Reset')),
])
dialog(133, 'E-Mail Message Settings', 'the default subject line and message body.', [
    row(icon(1043), label(1025, 'Default E-Mail subject line and message body.')),
    label(1026, '&Subject Line :'),
    edit(1027, 220, EDIT),
    label(1028, '&Message Body :'),
    edit(1029, 220, EDIT, multiline=True, height=60),
])
dialog(183, 'Address Book to Export', 'which book to export, and where.', [
    label(1098, 'Address Book to Export'),
    label(1099, 'Specify data to export and File Name.'),
    box(1105, 'Select Export Source :', radio(1100, '&Fax', True), radio(1101, 'E-&Mail'),
        radio(1102, '&PC Fax Address Book')),
    label(1106, 'File &Name :'),
    row(edit(1103, 180), button(1104, '&Browse...')),
], buttons=row(SPACE, button(1, 'Start &Exporting', True), button(2, 'Cancel'),
               button(1080, '&Help')))
dialog(140, '', 'a server entry: a computer share (SMB) or an FTP server.', [
    row(label(1030, '&Address ID :'), edit(1031, 45, EDIT), check(1032, 'Spe&cify an Address Number')),
    row(label(1033, '&Name :'), edit(1034, 220, EDIT)),
    LINE,
    row(radio(1060, 'Co&mputer (SMB)', True), radio(1061, 'Ser&ver (FTP)'),
        button(1062, 'Computer Settings &wizard...')),
    grid((label(1090, 'Server Name / &IP Address :'), edit(1070, 200)),
         (label(1091, 'Sha&re Name :'), edit(1071, 200)),
         (label(1092, '&Path :'), edit(1072, 200)),
         (label(1093, '&Login Name :'), edit(1073, 200)),
         (label(1095, 'Login Passwor&d :'), edit(1075, 200, password=True)),
         (label(1094, 'Con&firm Login Password :'), edit(1074, 200, password=True)),
         (label(1096, 'Por&t Number :'), edit(1076, 60))),
    check(1077, '&Use Default Port Number'),
])
page(184, 'the wizard\'s first step: where the scans go and the share.', [
    label(1050, '&Save In :'),
    row(edit(1052, 200, DRAG), button(1055, 'B&rowse...')),
    check(1053, '&Use a network shared folder as the Save In folder.'),
    label(1051, 'S&hared Folder :'),
    row(edit(1054, 200, DRAG), button(1056, 'Br&owse...')),
    row(check(1057, '&Auto Share :'), edit(1058, 140)),
])
page(185, 'the wizard\'s second step: the login the device uses.', [
    grid((label(1090, '&Login Name :'), edit(1073, 160)),
         (label(1095, 'Login Passwor&d :'), edit(1075, 160, password=True)),
         (label(1094, 'Con&firm Login Password :'), edit(1074, 160, password=True))),
    check(1059, 'Use &Scan Service User'),
])
page(186, 'the wizard\'s last step: the settings to confirm.', [
    lst(1063, 250, 110, single=True),
])
