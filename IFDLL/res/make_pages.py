# Writes the wizard page templates dialog_{104,105,107,109}_<language>.xrc
# from the texts below. Run again after changing a text.
import html
T = {
 1033: dict(
  h104='Select File to Import', e104='Select a file type and specify the file to import, then click Next.',
  h105='Select Destination', e105='Select a destination to import the file to.\nWhen you select the Printer Address Book, make sure your PC is connected to the device.',
  e107='Assign an item to each entry, then click Next.',
  h109='Confirm Data to Import', e109='Confirm Data to Import.  Click Finish to start importing.',
  ftype='File &Type:', wab='Use the default &WAB File', file='&File:', browse='B&rowse...',
  dest='Select a Destination', fax='&Fax', mail='&E-Mail', pcfax='&PC Fax Address Book',
  items='Select Items to &Import:', title_row='Regard the &first row as title.', assign='Assign',
  reselect='Reselect records...'),
 2052: dict(
  h104='选择要导入的文件', e104='选择文件类型并指定要导入的文件，然后单击“下一步”。',
  h105='选择目标', e105='选择文件要导入到的目标。\n选择打印机地址簿时，请确认电脑已连接到设备。',
  e107='为每个条目指定项目，然后单击“下一步”。',
  h109='确认要导入的数据', e109='确认要导入的数据。单击“完成”开始导入。',
  ftype='文件类型(&T):', wab='使用默认 WAB 文件(&W)', file='文件(&F):', browse='浏览(&R)...',
  dest='选择目标', fax='传真(&F)', mail='电子邮件(&E)', pcfax='PC 传真地址簿(&P)',
  items='选择要导入的项目(&I):', title_row='将第一行作为标题(&F)。', assign='指定',
  reselect='重新选择记录...'),
}
def e(s): return html.escape(s, quote=False)
def obj(cls, name, inner='', flag='', border=0, option=0):
    f = f'<flag>{flag}</flag>' if flag else ''
    b = f'<border>{border}</border>' if border else ''
    o = f'<option>{option}</option>' if option else ''
    return f'<object class="sizeritem">{o}{f}{b}<object class="{cls}" name="{name}">{inner}</object></object>\n'
def label(name, text, **k): return obj('wxStaticText', name, f'<label>{e(text)}</label>', **k)
def page(pid, lang, heading, expl, body):
    return f'''<?xml version="1.0" encoding="UTF-8"?>
<!-- Wizard page {pid}, language {lang}. Written by make_pages.py. -->
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
<object class="wxPanel" name="dialog_{pid}">
<title>Import Wizard</title>
<size>500,330</size>
<object class="wxBoxSizer"><orient>wxVERTICAL</orient>
{label("IDC_1039", heading, flag="wxLEFT|wxRIGHT|wxTOP", border=6)}{label("IDC_1040", expl, flag="wxALL", border=6)}<object class="sizeritem"><flag>wxEXPAND|wxBOTTOM</flag><border>6</border><object class="wxStaticLine"/></object>
{body}</object>
</object>
</resource>
'''
for lang, t in T.items():
    b104 = (label('IDC_1031', t['ftype'], flag='wxLEFT', border=6)
        + obj('wxListBox', 'IDC_1037', '<style>wxLB_SINGLE</style><size>-1,70</size>', flag='wxEXPAND|wxALL', border=6)
        + obj('wxCheckBox', 'IDC_1020', f'<label>{e(t["wab"])}</label>', flag='wxALL', border=6)
        + label('IDC_1023', t['file'], flag='wxLEFT', border=6)
        + '<object class="sizeritem"><flag>wxEXPAND|wxALL</flag><border>6</border><object class="wxBoxSizer"><orient>wxHORIZONTAL</orient>'
        + obj('unknown', 'IDC_1021', option=1, flag='wxEXPAND')
        + obj('wxButton', 'IDC_1022', f'<label>{e(t["browse"])}</label>', flag='wxLEFT', border=6)
        + '</object></object>\n')
    b105 = ('<object class="sizeritem"><flag>wxEXPAND|wxALL</flag><border>6</border><object class="wxStaticBoxSizer" name="IDC_1041"><orient>wxVERTICAL</orient>'
        f'<label>{e(t["dest"])}</label>'
        + obj('wxRadioButton', 'IDC_1042', f'<label>{e(t["fax"])}</label><style>wxRB_GROUP</style>', flag='wxALL', border=4)
        + obj('wxRadioButton', 'IDC_1043', f'<label>{e(t["mail"])}</label>', flag='wxALL', border=4)
        + obj('wxRadioButton', 'IDC_1044', f'<label>{e(t["pcfax"])}</label>', flag='wxALL', border=4)
        + '</object></object>\n')
    rows = ''
    for r in range(5):
        rows += ('<object class="sizeritem"><flag>wxEXPAND|wxBOTTOM</flag><border>4</border><object class="wxBoxSizer"><orient>wxHORIZONTAL</orient>'
            + obj('wxStaticText', f'IDC_{506+r}', '<label>-</label><size>110,-1</size>', flag='wxALIGN_CENTER_VERTICAL')
            + obj('wxButton', f'IDC_{501+r}', f'<label>{e(t["assign"])}</label>', flag='wxLEFT|wxRIGHT', border=4)
            + obj('wxTextCtrl', f'IDC_{511+r}', '<style>wxTE_READONLY</style>', option=1)
            + '</object></object>\n')
    b107 = ('<object class="sizeritem"><option>1</option><flag>wxEXPAND|wxALL</flag><border>6</border><object class="wxBoxSizer"><orient>wxHORIZONTAL</orient>'
        + '<object class="sizeritem"><option>1</option><flag>wxEXPAND</flag><object class="wxBoxSizer"><orient>wxVERTICAL</orient>'
        + label('IDC_1030', t['items'])
        + obj('wxListBox', 'IDC_1004', '<style>wxLB_SINGLE</style>', option=1, flag='wxEXPAND|wxTOP', border=4)
        + '</object></object>'
        + '<object class="sizeritem"><option>1</option><flag>wxEXPAND|wxLEFT</flag><border>8</border><object class="wxBoxSizer"><orient>wxVERTICAL</orient>'
        + rows + '</object></object></object></object>\n'
        + obj('wxCheckBox', 'IDC_1007', f'<label>{e(t["title_row"])}</label>', flag='wxALL', border=6))
    b109 = (label('IDC_1016', '-', flag='wxLEFT|wxRIGHT', border=6)
        + obj('unknown', 'IDC_1008', option=1, flag='wxEXPAND|wxALL', border=6)
        + obj('wxButton', 'IDC_1038', f'<label>{e(t["reselect"])}</label>', flag='wxALIGN_RIGHT|wxALL', border=6))
    for pid, h, x, body in ((104, t['h104'], t['e104'], b104), (105, t['h105'], t['e105'], b105),
                            (107, '-', t['e107'], b107), (109, t['h109'], t['e109'], b109)):
        open(f'dialog_{pid}_{lang}.xrc', 'w').write(page(pid, lang, h, x, body))
