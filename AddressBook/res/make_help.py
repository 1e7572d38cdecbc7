#!/usr/bin/env python3
# Writes the editor's English help book sources into help/: one page per
# context number the windows open (1000 to 1016), the contents with those
# numbers as IDs (wxWidgets' help looks topics up there), and the project
# with its [MAP]. Run again after changing a topic.
import html
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'help')

TOPICS = [
    (1000, 'fax_entry', 'Fax speed-dial entry',
     'Enter the speed-dial number, the name and the fax number of a fax entry of the printer '
     'address book, and choose the groups it belongs to.'),
    (1001, 'fax_group', 'Fax group',
     'Name a fax group of the printer address book and choose its members.'),
    (1002, 'email_entry', 'E-mail entry',
     'Enter the address ID, the name and the e-mail address of an e-mail entry.'),
    (1003, 'email_group', 'E-mail group',
     'Name an e-mail group of the printer address book and choose its members.'),
    (1004, 'server_entry', 'Server entry',
     'Enter the computer or FTP server the device saves scanned pages to: its type, name or '
     'IP address, path, login name, password and port.'),
    (1005, 'email_message', 'E-Mail Message Settings',
     'Enter the subject and the message body the device sends with scanned pages.'),
    (1006, 'pc_fax_entry', 'PC-fax entry',
     'Enter the name, fax number, company and note of an entry of the PC fax address book.'),
    (1007, 'pc_fax_group', 'PC-fax group',
     'Name a group of the PC fax address book and choose its members.'),
    (1008, 'members', 'Choosing group members',
     'Move entries between the list of entries and the list of members.'),
    (1009, 'confirm_members', 'Confirm group members',
     'Confirm the entries that are added to or removed from a group.'),
    (1010, 'settings', 'Environmental Settings',
     'Choose whether the editor reads the device\'s address book, how the search box searches '
     'and how new speed-dial numbers are chosen.'),
    (1011, 'customize_view', 'Customize View',
     'Choose the columns the list shows and their order.'),
    (1012, 'search', 'Search',
     'Search the list for entries whose texts contain, begin or end with the words you enter.'),
    (1013, 'export', 'Address Book to Export',
     'Choose which address book to export to a CSV file and the file to write.'),
    (1014, 'main_window', 'The main window',
     'The tree on the left chooses an address book or a kind of entries; the list on the right '
     'shows its entries and groups, sorted by a click on a column header; the pane below the '
     'list shows the fields of the selected entry. The search box filters the list by the first '
     'letters of its texts.'),
    (1015, 'list', 'The list',
     'Each row is an entry or a group. Double-click a row to edit it; rows edited since the last '
     'save are highlighted.'),
    (1016, 'detail', 'The detail pane',
     'The fields of the one selected row, with the groups an entry belongs to or the members of '
     'a group.'),
]
TITLE = 'Brindlecote Help'


def page(title, text):
    return ('<html><head><meta http-equiv="Content-Type" content="text/html; charset=utf-8">\n'
            f'<title>{html.escape(title)}</title></head>\n<body>\n<h2>{html.escape(title)}</h2>\n'
            f'<p>{html.escape(text)}</p>\n</body></html>\n')


def sitemap(name, local, number=None, indent='    '):
    lines = [f'{indent}<li><object type="text/sitemap">',
             f'{indent}  <param name="Name" value="{html.escape(name)}">',
             f'{indent}  <param name="Local" value="{local}">']
    if number is not None:
        lines.append(f'{indent}  <param name="ID" value="{number}">')
    lines.append(f'{indent}</object>')
    return lines


os.makedirs(HERE, exist_ok=True)
with open(os.path.join(HERE, 'index.html'), 'w') as f:
    f.write(page('Brindlecote', 'Brindlecote edits the address book of the Pelvorant M5570 QD '
                 'and the PC fax address book on this computer. See the topics of the contents.'))
for number, stem, title, text in TOPICS:
    with open(os.path.join(HERE, stem + '.html'), 'w') as f:
        f.write(page(title, text))

head = ('<!DOCTYPE HTML PUBLIC "-//IETF//DTD HTML//EN">\n<html><head><meta http-equiv='
        '"Content-Type" content="text/html; charset=utf-8"></head>\n<body>\n<ul>\n')
hhc = sitemap('Brindlecote', 'index.html', indent='  ') + ['  <ul>']
hhk = []
for number, stem, title, _ in TOPICS:
    hhc += sitemap(title, stem + '.html', number)
    hhk += sitemap(title, stem + '.html', indent='  ')
hhc.append('  </ul>')
with open(os.path.join(HERE, 'quillmere.hhc'), 'w') as f:
    f.write(head + '\n'.join(hhc) + '\n</ul>\n</body></html>\n')
with open(os.path.join(HERE, 'quillmere.hhk'), 'w') as f:
    f.write(head + '\n'.join(hhk) + '\n</ul>\n</body></html>\n')

hhp = ['[OPTIONS]', 'Contents file=quillmere.hhc', 'Index file=quillmere.hhk',
       'Default topic=index.html', 'Language=0x409 English (United States)', f'Title={TITLE}',
       '', '[FILES]', 'index.html'] + [t[1] + '.html' for t in TOPICS] + ['', '[MAP]']
hhp += [f'#define IDH_{t[1].upper()} {t[0]}' for t in TOPICS] + ['', '[ALIAS]']
hhp += [f'IDH_{t[1].upper()}={t[1]}.html' for t in TOPICS]
with open(os.path.join(HERE, 'quillmere.hhp'), 'w') as f:
    f.write('\n'.join(hhp) + '\n')
