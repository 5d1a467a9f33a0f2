#!/usr/bin/env python3
"""Writes the OOXML parts of the two report templates into templates/<name>/.

    python3 tools/maketemplates.py

The parts in templates/ are the reviewable sources the build packs into "<name>.xdt";
this script is how they were written and how to change them consistently (line titles
and units come from db/work_data.sql). A user may also open a packed template in a
spreadsheet program, adjust it and unpack it over the folder.
"""
import math
import os
import re
import shutil
from xml.sax.saxutils import escape

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# ---------------------------------------------------------------------------------------
# Reference lines of the form, from the shipped reference rows.

def job_types():
    rows = {}
    pattern = re.compile(r"VALUES \((\d+), (\d+), '((?:[^']|'')*)', '([^']*)', (NULL|'(?:[^']|'')*'), ")
    with open(os.path.join(ROOT, 'db', 'work_data.sql'), encoding='utf-8') as f:
        for line in f:
            if not line.startswith('INSERT INTO JobTypes'):
                continue
            m = pattern.search(line)
            ident, category, title, linenum, unit = m.groups()
            unit = None if unit == 'NULL' else unit[1:-1].replace("''", "'")
            rows[int(ident)] = dict(id=int(ident), category=int(category), title=title.replace("''", "'"),
                                    line=linenum, unit=unit)
    return rows


def category(rows, cat):
    return sorted((r for r in rows.values() if r['category'] == cat), key=lambda r: r['line'])

# ---------------------------------------------------------------------------------------
# Styles shared by both workbooks.

FONTS = [
    ('Arial', 10, ''),    # 0 text
    ('Arial', 10, 'b'),   # 1 bold
    ('Arial', 12, 'b'),   # 2 title
    ('Arial', 8, ''),     # 3 captions
    ('Arial', 9, ''),     # 4 table headings
    ('Arial', 10, 'bi'),  # 5 sub-headings inside tables
    ('Arial', 8, 'i'),    # 6 notes
    ('Arial', 9, 'b'),    # 7 bold table headings
]
# name: (font, border, fill, horizontal, vertical, wrap, numFmt)
#   border: 0 none, 1 thin box, 2 thin bottom, 3 medium box; fill: 0 none, 2 grey
STYLES = [
    ('default', 0, 0, 0, None, None, False, 0),
    ('title', 2, 0, 0, 'center', 'center', True, 0),
    ('section', 1, 0, 0, 'left', 'center', True, 0),
    ('head', 4, 1, 2, 'center', 'center', True, 0),
    ('text', 0, 1, 0, 'left', 'center', True, 0),
    ('center', 0, 1, 0, 'center', 'center', True, 0),
    ('number', 0, 1, 0, 'right', 'center', False, 0),
    ('date', 0, 1, 0, 'center', 'center', False, 164),
    ('caption', 3, 0, 0, 'center', 'top', True, 0),
    ('line', 0, 2, 0, 'center', 'bottom', True, 0),
    ('formno', 1, 0, 0, 'right', 'center', False, 0),
    ('colno', 3, 1, 2, 'center', 'center', False, 0),
    ('label', 0, 0, 0, 'left', 'center', True, 0),
    ('box', 1, 3, 0, 'center', 'center', True, 0),
    ('boxsmall', 3, 3, 0, 'center', 'center', True, 0),
    ('subhead', 5, 1, 0, 'left', 'center', True, 0),
    ('note', 6, 0, 0, 'left', 'top', True, 0),
    ('boldhead', 7, 1, 2, 'center', 'center', True, 0),
    ('value', 1, 1, 0, 'left', 'center', True, 0),
    ('label9', 4, 1, 0, 'left', 'center', True, 0),
    ('linenum', 0, 1, 0, 'center', 'center', False, 0),
    ('datecenter', 0, 1, 0, 'center', 'center', True, 0),
    ('bigtitle', 2, 0, 0, 'left', 'center', True, 0),
    ('subtitle', 0, 0, 0, 'left', 'center', True, 0),
]
S = {name: i for i, (name, *_rest) in enumerate(STYLES)}


def styles_xml():
    fonts = ''.join(
        '<font>%s%s<sz val="%d"/><name val="%s"/><family val="2"/><charset val="204"/></font>'
        % ('<b/>' if 'b' in f[2] else '', '<i/>' if 'i' in f[2] else '', f[1], f[0]) for f in FONTS)
    thin = '<left style="thin"/><right style="thin"/><top style="thin"/><bottom style="thin"/><diagonal/>'
    medium = '<left style="medium"/><right style="medium"/><top style="medium"/><bottom style="medium"/><diagonal/>'
    borders = ('<border><left/><right/><top/><bottom/><diagonal/></border>'
               '<border>%s</border>'
               '<border><left/><right/><top/><bottom style="thin"/><diagonal/></border>'
               '<border>%s</border>') % (thin, medium)
    fills = ('<fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>'
             '<fill><patternFill patternType="solid"><fgColor rgb="FFF2F2F2"/><bgColor indexed="64"/>'
             '</patternFill></fill>')
    xfs = []
    for name, font, border, fill, horizontal, vertical, wrap, numfmt in STYLES:
        align = ''
        if horizontal or vertical or wrap:
            align = '<alignment%s%s%s/>' % (' horizontal="%s"' % horizontal if horizontal else '',
                                            ' vertical="%s"' % vertical if vertical else '',
                                            ' wrapText="1"' if wrap else '')
        xfs.append('<xf numFmtId="%d" fontId="%d" fillId="%d" borderId="%d" xfId="0"%s%s%s%s>%s</xf>' % (
            numfmt, font, fill, border,
            ' applyNumberFormat="1"' if numfmt else '', ' applyFont="1"' if font else '',
            ' applyBorder="1"' if border else '', ' applyAlignment="1"' if align else '', align))
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            '<numFmts count="1"><numFmt numFmtId="164" formatCode="dd\\.mm\\.yyyy;@"/></numFmts>'
            '<fonts count="%d">%s</fonts><fills count="3">%s</fills><borders count="4">%s</borders>'
            '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
            '<cellXfs count="%d">%s</cellXfs>'
            '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>'
            '</styleSheet>') % (len(FONTS), fonts, fills, borders, len(xfs), ''.join(xfs))

# ---------------------------------------------------------------------------------------
# A worksheet under construction.

def col_letters(col):
    letters = ''
    while col:
        col, rest = divmod(col - 1, 26)
        letters = chr(65 + rest) + letters
    return letters


def ref(row, col):
    return '%s%d' % (col_letters(col), row)


class Sheet:
    def __init__(self, name, widths, landscape=False, paper=9, fit_width=1, grid=False, hidden=False):
        self.name, self.widths, self.landscape, self.paper = name, widths, landscape, paper
        self.fit_width, self.grid, self.hidden = fit_width, grid, hidden
        self.cells = {}      # (row, col) -> (value, style)
        self.merges = []
        self.heights = {}
        self.breaks = []
        self.print_rows = None
        self.print_cols = None
        self.scale = None

    def put(self, row, col, value, style='default', to_col=None, to_row=None):
        self.cells[(row, col)] = (value, S[style])
        last_col, last_row = to_col or col, to_row or row
        for r in range(row, last_row + 1):
            for c in range(col, last_col + 1):
                if (r, c) != (row, col):
                    self.cells.setdefault((r, c), (None, S[style]))
        if last_col != col or last_row != row:
            self.merges.append('%s:%s' % (ref(row, col), ref(last_row, last_col)))

    def fit(self, row, texts_and_widths, line=13.0, minimum=1):
        """Row height that shows wrapped texts whole: texts_and_widths is [(text, width)]."""
        lines = minimum
        for text, width in texts_and_widths:
            if text:
                lines = max(lines, sum(max(1, math.ceil(len(part) * 1.12 / max(width - 1, 1)))
                                       for part in text.split('\n')))
        self.heights[row] = max(self.heights.get(row, 0), round(lines * line + 3, 2))

    def width(self, col, to_col=None):
        return sum(self.widths[c - 1] for c in range(col, (to_col or col) + 1))

    def xml(self, strings, selected):
        rows = {}
        for (r, c), cell in self.cells.items():
            rows.setdefault(r, {})[c] = cell
        for r in self.heights:
            rows.setdefault(r, {})
        out = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
               '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
               'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
               '<sheetPr><pageSetUpPr fitToPage="%d"/></sheetPr>'
               '<dimension ref="A1"/>'
               '<sheetViews><sheetView%s%s workbookViewId="0" zoomScale="100"/></sheetViews>'
               '<sheetFormatPr defaultRowHeight="12.75"/>' % (
                   0 if self.scale else 1, '' if self.grid else ' showGridLines="0"',
                   ' tabSelected="1"' if selected else '')]
        out.append('<cols>%s</cols>' % ''.join(
            '<col min="%d" max="%d" width="%s" customWidth="1"/>' % (i + 1, i + 1, w)
            for i, w in enumerate(self.widths)))
        out.append('<sheetData>')
        for r in sorted(rows):
            height = self.heights.get(r)
            out.append('\n<row r="%d"%s>' % (r, ' ht="%s" customHeight="1"' % height if height else ''))
            for c in sorted(rows[r]):
                value, style = rows[r][c]
                attrs = 'r="%s"%s' % (ref(r, c), ' s="%d"' % style if style else '')
                if value is None:
                    out.append('<c %s/>' % attrs)
                elif isinstance(value, (int, float)):
                    out.append('<c %s><v>%s</v></c>' % (attrs, value))
                else:
                    if value not in strings:
                        strings[value] = len(strings)
                    out.append('<c %s t="s"><v>%d</v></c>' % (attrs, strings[value]))
            out.append('</row>')
        out.append('\n</sheetData>')
        if self.merges:
            out.append('<mergeCells count="%d">%s</mergeCells>' % (
                len(self.merges), ''.join('<mergeCell ref="%s"/>' % m for m in self.merges)))
        out.append('<printOptions horizontalCentered="1"/>'
                   '<pageMargins left="0.6" right="0.4" top="0.5" bottom="0.5" header="0.3" footer="0.3"/>')
        if self.scale:
            setup = 'scale="%d"' % self.scale
        else:
            setup = 'fitToWidth="%d" fitToHeight="0"' % self.fit_width
        out.append('<pageSetup paperSize="%d" orientation="%s" %s/>' % (
            self.paper, 'landscape' if self.landscape else 'portrait', setup))
        out.append('<headerFooter><oddFooter>&amp;R&amp;8Страница &amp;P из &amp;N</oddFooter></headerFooter>')
        if self.breaks:
            out.append('<rowBreaks count="%d" manualBreakCount="%d">%s</rowBreaks>' % (
                len(self.breaks), len(self.breaks),
                ''.join('<brk id="%d" max="16383" man="1"/>' % b for b in self.breaks)))
        out.append('</worksheet>')
        return ''.join(out)


def quote_sheet(name):
    return "'%s'" % name.replace("'", "''")


def write_workbook(folder, sheets):
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(os.path.join(folder, '_rels'))
    os.makedirs(os.path.join(folder, 'xl', '_rels'))
    os.makedirs(os.path.join(folder, 'xl', 'worksheets'))
    os.makedirs(os.path.join(folder, 'docProps'))

    def write(path, text):
        with open(os.path.join(folder, path), 'w', encoding='utf-8', newline='\n') as f:
            f.write(text)

    strings = {}
    names = []
    first_visible = next(i for i, s in enumerate(sheets) if not s.hidden)
    for i, sheet in enumerate(sheets):
        write('xl/worksheets/sheet%d.xml' % (i + 1), sheet.xml(strings, i == first_visible))
        if sheet.print_rows or sheet.print_cols:
            parts = []
            if sheet.print_cols:
                parts.append('%s!$%s:$%s' % (quote_sheet(sheet.name), col_letters(sheet.print_cols[0]),
                                            col_letters(sheet.print_cols[1])))
            if sheet.print_rows:
                parts.append('%s!$%d:$%d' % (quote_sheet(sheet.name), sheet.print_rows[0], sheet.print_rows[1]))
            names.append('<definedName name="_xlnm.Print_Titles" localSheetId="%d">%s</definedName>'
                         % (i, ','.join(parts)))
    ordered = sorted(strings, key=strings.get)
    sst = ''.join('\n<si><t%s>%s</t></si>' % (' xml:space="preserve"' if s != s.strip() or '\n' in s else '',
                                            escape(s)) for s in ordered)
    write('xl/sharedStrings.xml', '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
          '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">'
          '%s</sst>' % (len(ordered), len(ordered), sst))
    write('xl/styles.xml', styles_xml())
    sheet_list = ''.join('<sheet name="%s" sheetId="%d"%s r:id="rId%d"/>' % (
        escape(s.name, {'"': '&quot;'}), i + 1, ' state="veryHidden"' if s.hidden else '', i + 1)
        for i, s in enumerate(sheets))
    write('xl/workbook.xml', '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
          '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
          'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
          '<workbookPr/><bookViews><workbookView activeTab="%d"/></bookViews>'
          '<sheets>%s</sheets>%s<calcPr calcId="191029"/></workbook>' % (
              first_visible, sheet_list, '<definedNames>%s</definedNames>' % ''.join(names) if names else ''))
    rels = ''.join('<Relationship Id="rId%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                   'relationships/worksheet" Target="worksheets/sheet%d.xml"/>' % (i + 1, i + 1)
                   for i in range(len(sheets)))
    n = len(sheets)
    write('xl/_rels/workbook.xml.rels', '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
          '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s'
          '<Relationship Id="rId%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
          'styles" Target="styles.xml"/>'
          '<Relationship Id="rId%d" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
          'sharedStrings" Target="sharedStrings.xml"/></Relationships>' % (rels, n + 1, n + 2))
    write('_rels/.rels', '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
          '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
          '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
          'officeDocument" Target="xl/workbook.xml"/>'
          '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/'
          'core-properties" Target="docProps/core.xml"/></Relationships>')
    write('docProps/core.xml', '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
          '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
          'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Форма № 3-ЖК</dc:title>'
          '<dc:creator>Статистика 3-ЖК</dc:creator></cp:coreProperties>')
    overrides = ''.join('<Override PartName="/xl/worksheets/sheet%d.xml" ContentType="application/'
                        'vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>' % (i + 1)
                        for i in range(len(sheets)))
    write('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
          '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
          '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
          '<Default Extension="xml" ContentType="application/xml"/>'
          '<Override PartName="/xl/workbook.xml" ContentType="application/'
          'vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>%s'
          '<Override PartName="/xl/styles.xml" ContentType="application/'
          'vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
          '<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
          'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
          '<Override PartName="/docProps/core.xml" ContentType="application/'
          'vnd.openxmlformats-package.core-properties+xml"/></Types>' % overrides)

# ---------------------------------------------------------------------------------------
# "Форма № 3-ЖК": the title sheet and the licence sheet that is copied for every licence.

def title_sheet():
    sh = Sheet('Титульный лист', [17, 15, 15, 15, 15, 15, 15])
    w = sh.width(1, 7)
    row = 1
    sh.put(row, 1, 'ФЕДЕРАЛЬНОЕ СТАТИСТИЧЕСКОЕ НАБЛЮДЕНИЕ', 'box', to_col=7)
    sh.heights[row] = 22
    row = 3
    sh.put(row, 1, 'КОНФИДЕНЦИАЛЬНОСТЬ ГАРАНТИРУЕТСЯ ПОЛУЧАТЕЛЕМ ИНФОРМАЦИИ', 'box', to_col=7)
    sh.heights[row] = 22
    row = 5
    warning = ('Нарушение порядка представления статистической информации, а равно представление '
               'недостоверной статистической информации влечёт ответственность, установленную статьёй 13.19 '
               'Кодекса Российской Федерации об административных правонарушениях от 30.12.2001 № 195-ФЗ, '
               'а также статьёй 3 Закона Российской Федерации от 13.05.92 № 2761-1 «Об ответственности за '
               'нарушение порядка представления государственной статистической отчётности»')
    sh.put(row, 1, warning, 'boxsmall', to_col=7)
    sh.fit(row, [(warning, w * 1.15)], line=11)
    row = 7
    title = ('СВЕДЕНИЯ О ВЫПОЛНЕНИИ УСЛОВИЙ ПОЛЬЗОВАНИЯ НЕДРАМИ ПРИ ПОИСКАХ, РАЗВЕДКЕ И ДОБЫЧЕ '
             'УГЛЕВОДОРОДНОГО СЫРЬЯ')
    sh.put(row, 1, title, 'title', to_col=7)
    sh.heights[row] = 36
    sh.put(8, 1, 'за <YearInfo> год', 'title', to_col=7)
    sh.heights[8] = 20
    row = 10
    sh.put(row, 1, 'Представляют:', 'boldhead', to_col=4)
    sh.put(row, 5, 'Сроки представления', 'boldhead', to_col=6)
    sh.put(row, 7, 'Форма № 3-ЖК', 'boldhead')
    sh.heights[row] = 18
    who = ('юридические лица и индивидуальные предприниматели — пользователи недр, осуществляющие '
           'геологическое изучение, разведку и добычу углеводородного сырья на основании лицензий '
           'на пользование недрами:\n— территориальному органу Федерального агентства по недропользованию '
           'по месту нахождения участка недр')
    sh.put(11, 1, who, 'text', to_col=4)
    sh.put(11, 5, 'до 15 февраля года, следующего за отчётным', 'center', to_col=6)
    sh.put(11, 7, 'Годовая', 'center')
    sh.fit(11, [(who, sh.width(1, 4))])
    row = 13
    for label, tag in (('Наименование отчитывающейся организации', '<Name>'),
                       ('Вертикально-интегрированная нефтяная компания (холдинг)', '<HoldingTitle>'),
                       ('Почтовый адрес', '<PostalAddress>')):
        sh.put(row, 1, label, 'label9', to_col=2)
        sh.put(row, 3, tag, 'value', to_col=7)
        sh.fit(row, [(label, sh.width(1, 2)), ('x' * 70, sh.width(3, 7))], line=12.5)
        row += 1
    row = 17
    sh.put(row, 1, 'Код формы по ОКУД', 'head', to_row=row + 1)
    sh.put(row, 2, 'Код', 'head', to_col=7)
    heads = ['отчитывающейся организации по ОКПО', 'вида экономической деятельности по ОКВЭД',
             'территории по ОКАТО', 'органа управления по ОКОГУ', 'организационно-правовой формы по ОКОПФ',
             'формы собственности по ОКФС']
    for i, text in enumerate(heads):
        sh.put(row + 1, i + 2, text, 'head')
    sh.fit(row + 1, [(t, 15) for t in heads], line=11.5)
    for i in range(7):
        sh.put(row + 2, i + 1, i + 1, 'colno')
    tags = ['0609367', '<kodOKPO>', '<kodOKBAD>', '<kodOKATO>', '<kodOKOGU>', '<kodOKOPF>', '<kodOKFS>']
    for i, tag in enumerate(tags):
        sh.put(row + 3, i + 1, tag, 'center')
    sh.heights[row + 3] = 18
    sh.put(23, 1, 'Сведения по каждой лицензии на пользование недрами приводятся на отдельном листе книги; '
           'листы названы по серии, номеру и виду лицензии.', 'note', to_col=7)
    sh.heights[23] = 24
    return sh


def licence_sheet(jobs):
    # A: line title, B: line number, C: unit, D..G: values
    sh = Sheet('Лицензия', [46, 7, 11, 13, 13, 13, 13])
    full = sh.width(1, 7)

    def section(row, text):
        sh.put(row, 1, text, 'section', to_col=7)
        sh.fit(row, [(text, full)], line=13.5)

    def value_row(row, label, tag):
        sh.put(row, 1, label, 'label9')
        sh.put(row, 2, tag, 'value', to_col=7)
        sh.fit(row, [(label, 46), ('x' * 45, sh.width(2, 7))], line=12.5)

    sh.put(1, 1, 'Сведения по лицензии <Series> <Number> <Type>', 'bigtitle', to_col=5)
    sh.put(1, 6, 'Форма № 3-ЖК', 'formno', to_col=7)
    sh.heights[1] = 20
    section(3, 'Раздел 1. Сведения о лицензии на пользование недрами')
    value_row(4, 'Субъект Российской Федерации', '<Subject>')
    sh.put(5, 1, 'Серия, номер и вид лицензии', 'label9')
    sh.put(5, 2, '<Series>', 'value', to_col=3)
    sh.put(5, 4, '<Number>', 'value', to_col=5)
    sh.put(5, 6, '<Type>', 'value', to_col=7)
    value_row(6, 'Наименование участка недр', '<Name>')
    value_row(7, 'Вид полезного ископаемого', '<ProductType>')
    sh.put(8, 1, 'Дата государственной регистрации лицензии', 'label9')
    sh.put(8, 2, '<DateBegin>', 'value', to_col=3)
    sh.put(8, 4, 'Дата окончания срока действия', 'label9', to_col=5)
    sh.put(8, 6, '<DateEnd>', 'value', to_col=7)
    sh.heights[8] = 27
    sh.put(9, 1, 'Сведения о первоначальной лицензии', 'subhead', to_col=7)
    sh.put(10, 1, 'Серия, номер и вид первоначальной лицензии', 'label9')
    sh.put(10, 2, '<FirstLicSeries>', 'value')
    sh.put(10, 3, '<FirstLicNumber>', 'value')
    sh.put(10, 4, '<FirstLicType>', 'value')
    sh.put(10, 5, 'Дата регистрации', 'label9')
    sh.put(10, 6, '<FirstLicRegDate>', 'value', to_col=7)
    sh.heights[10] = 27
    value_row(11, 'Наименование участка недр по первоначальной лицензии', '<FirstLicName>')

    # Section 2: stage dates.
    section(13, 'Раздел 2. Сведения о сроках выполнения условий пользования недрами при геологическом '
                'изучении участка недр и разведке месторождения углеводородного сырья, установленных в '
                'лицензии, проектном документе')
    sh.put(14, 1, 'Наименование этапа работ', 'head', to_row=15)
    sh.put(14, 2, '№ строки', 'head', to_row=15)
    sh.put(14, 3, 'Срок выполнения', 'head', to_col=7)
    sh.put(15, 3, 'по лицензии, проектному документу', 'head', to_col=5)
    sh.put(15, 6, 'фактически', 'head', to_col=7)
    sh.heights[15] = 27
    for col, first, last in ((1, 1, 1), (2, 2, 2), (3, 3, 5), (4, 6, 7)):
        sh.put(16, first, col, 'colno', to_col=last)
    row = 17
    stages = [('Геологическое изучение недр', category(jobs, 9)),
              ('Разведка месторождений углеводородного сырья', category(jobs, 10))]
    for heading, lines in stages:
        sh.put(row, 1, heading, 'subhead', to_col=7)
        row += 1
        for job in lines:
            sh.put(row, 1, job['title'], 'text')
            sh.put(row, 2, job['line'], 'center')
            sh.put(row, 3, '<%s_DatePlan>' % job['line'], 'datecenter', to_col=5)
            sh.put(row, 6, '<%s_DateFakt>' % job['line'], 'datecenter', to_col=7)
            sh.fit(row, [(job['title'], 46)])
            row += 1
    last_stage = 'Ввод месторождения (первого из месторождений участка) в разработку'
    sh.put(row, 1, last_stage, 'text')
    sh.put(row, 2, '05.2', 'center')
    sh.put(row, 3, '<05.2_DatePlan>', 'datecenter', to_col=5)
    sh.put(row, 6, '<05.2_DateFakt>', 'datecenter', to_col=7)
    sh.fit(row, [(last_stage, 46)])
    assert row == 24, row

    def works(first_row, text, lines, with_titles, since):
        section(first_row, text)
        r = first_row + 1
        sh.put(r, 1, 'Наименование показателя', 'head', to_row=r + 1)
        sh.put(r, 2, '№ строки', 'head', to_row=r + 1)
        sh.put(r, 3, 'Единица измерения', 'head', to_row=r + 1)
        sh.put(r, 4, 'За отчётный год', 'head', to_col=5)
        sh.put(r, 6, since, 'head', to_col=7)
        sh.fit(r, [(since, 26)], line=11.5)
        for c, label in ((4, 'план'), (5, 'факт'), (6, 'план'), (7, 'факт')):
            sh.put(r + 1, c, label, 'head')
        for c in range(1, 8):
            sh.put(r + 2, c, c, 'colno')
        r += 3
        for job in lines:
            line = job['line']
            title = '<%s_Title>' % line if with_titles else job['title']
            unit = '<%s_Unit>' % line if with_titles else (job['unit'] or '')
            sh.put(r, 1, title, 'text')
            sh.put(r, 2, line, 'center')
            sh.put(r, 3, unit, 'center')
            for c, suffix in ((4, 'JobPlan'), (5, 'JobFakt'), (6, 'JobPlan1'), (7, 'JobFakt1')):
                sh.put(r, c, '<%s_%s>' % (line, suffix), 'number')
            sh.fit(r, [(job['title'], 46)])
            r += 1
        return r

    since_licence = 'С даты регистрации первоначальной лицензии по конец отчётного года'
    row = works(26, 'Раздел 3. Сведения о выполнении условий пользования недрами при геологическом изучении '
                    'участка недр', category(jobs, 11), False, since_licence)
    # Printed pages begin at section boundaries: sections 1 to 3, sections 4 and 5, then the
    # reserves, the deposits and the signatures. No page holds only the tail of a table.
    sh.breaks.append(row)
    row = works(row + 1, 'Раздел 4. Сведения о выполнении условий пользования недрами при разведке '
                         'месторождения углеводородного сырья', category(jobs, 13), True, since_licence)
    row = works(row, 'Раздел 5. Сведения о выполнении условий пользования недрами при добыче углеводородного '
                     'сырья', category(jobs, 15), True, 'С начала разработки месторождения по конец отчётного года')
    assert row <= 72, row

    # Section 6: the reserves block; its template row is row 77.
    sh.breaks.append(71)
    section(72, 'Раздел 6. Сведения о движении запасов и ресурсов углеводородного сырья')
    sh.put(73, 1, 'Наименование показателя', 'head', to_row=75)
    sh.put(73, 2, '№ строки', 'head', to_row=75)
    sh.put(73, 3, 'Единица измерения', 'head', to_row=75)
    sh.put(73, 4, 'На дату выдачи первоначальной лицензии', 'head', to_row=75)
    sh.put(73, 5, 'В период действия лицензии', 'head', to_col=6)
    sh.put(74, 5, 'на дату открытия первого нового месторождения', 'head', to_row=75)
    sh.put(74, 6, 'на дату ввода месторождения в разработку', 'head', to_row=75)
    sh.put(73, 7, 'На конец отчётного года', 'head', to_row=75)
    sh.heights[74] = 26
    sh.heights[75] = 26
    for c in range(1, 8):
        sh.put(76, c, c, 'colno')
    for c, tag, style in ((1, '<ZapasTitle>', 'text'), (2, '<LineNum>', 'center'), (3, '<Unit>', 'center'),
                          (4, '<JobFirstLic>', 'number'), (5, '<JobDepositOpen>', 'number'),
                          (6, '<JobDepositRazrab>', 'number'), (7, '<JobYearEnd>', 'number')):
        sh.put(77, c, tag, style)
    sh.heights[77] = 27
    sh.put(78, 1, 'Знаком «X» отмечены графы, которые по строке не заполняются.', 'note', to_col=7)

    # The deposits block: headings 79 to 83, template row 84.
    sh.put(80, 1, 'Сведения о месторождениях (залежах) углеводородного сырья на участке недр', 'section', to_col=7)
    sh.heights[80] = 18
    sh.put(81, 1, 'Наименование месторождения (залежи)', 'head', to_row=82)
    sh.put(81, 2, '№ п/п', 'head', to_row=82)
    sh.put(81, 3, 'Дата ввода в разработку', 'head', to_col=7)
    sh.put(82, 3, 'по лицензии, проектному документу', 'head', to_col=5)
    sh.put(82, 6, 'фактически', 'head', to_col=7)
    sh.heights[82] = 26
    for col, first, last in ((1, 1, 1), (2, 2, 2), (3, 3, 5), (4, 6, 7)):
        sh.put(83, first, col, 'colno', to_col=last)
    sh.put(84, 1, '<DepositTitle>', 'text')
    sh.put(84, 2, '<LineNum>', 'linenum')
    sh.put(84, 3, '<DatePlan>', 'date', to_col=5)
    sh.put(84, 6, '<DateFact>', 'date', to_col=7)
    sh.heights[84] = 15

    # Signatures.
    sh.put(86, 1, 'Руководитель организации', 'label')
    sh.put(86, 2, '<DirectorFIO>', 'line', to_col=5)
    sh.put(86, 6, '', 'line', to_col=7)
    sh.put(87, 2, '(Ф.И.О.)', 'caption', to_col=5)
    sh.put(87, 6, '(подпись)', 'caption', to_col=7)
    sh.heights[86] = 18
    sh.put(89, 1, 'Должностное лицо, ответственное за составление формы', 'label')
    sh.put(89, 2, '<ContactPersJob>', 'line', to_col=3)
    sh.put(89, 4, '<ContactPersFIO>', 'line', to_col=5)
    sh.put(89, 6, '', 'line', to_col=7)
    sh.put(90, 2, '(должность)', 'caption', to_col=3)
    sh.put(90, 4, '(Ф.И.О.)', 'caption', to_col=5)
    sh.put(90, 6, '(подпись)', 'caption', to_col=7)
    sh.heights[89] = 27
    sh.put(92, 2, '(<ContactPersCityCode>) <ContactPersPhone>', 'line', to_col=3)
    sh.put(92, 4, '<DATE>', 'line', to_col=7)
    sh.put(93, 2, '(номер контактного телефона)', 'caption', to_col=3)
    sh.put(93, 4, '(дата составления документа)', 'caption', to_col=7)
    sh.heights[92] = 18
    sh.print_rows = None
    return sh

# ---------------------------------------------------------------------------------------
# "report1": six service sheets and the summary table on sheet 7.

def summary_sheet(jobs):
    columns = []  # (width, style, tag)
    header = []   # filled below: per column its group, title, unit, sub-label

    def add(width, style, tag, group, title, unit='', sub=''):
        columns.append((width, style, tag))
        header.append((group, title, unit, sub))

    base = 'Лицензия'
    add(5, 'center', '<no>', None, '№ п/п')
    add(18, 'text', '<subjrf>', None, 'Субъект Российской Федерации')
    add(6, 'center', '<Series>', base, 'Серия')
    add(7, 'center', '<Number>', base, 'Номер')
    add(5, 'center', '<Type>', base, 'Вид')
    add(30, 'text', '<LicName>', base, 'Наименование участка недр')
    add(16, 'text', '<ProductType>', base, 'Вид полезного ископаемого')
    add(11, 'date', '<DateBegin>', base, 'Дата регистрации')
    add(11, 'date', '<DateEnd>', base, 'Дата окончания срока действия')
    add(14, 'center', 'серия <FirstLicSeries> № <FirstLicNumber> <FirstLicType>', base,
        'Первоначальная лицензия')
    add(11, 'date', '<FirstLicRegDate>', base, 'Дата регистрации первоначальной лицензии')
    add(26, 'text', '<CompanyName>', None, 'Недропользователь')
    add(18, 'text', '<HoldingTitle>', None, 'ВИНК (холдинг)')
    group = 'Раздел 2. Сроки выполнения этапов работ'
    for job in category(jobs, 9) + category(jobs, 10):
        for suffix, sub in (('dateplan', 'план'), ('datefakt', 'факт')):
            add(11, 'datecenter', '<l%d_%s>' % (job['id'], suffix), group,
                '%s. %s' % (job['line'], job['title']), '', sub)
    for tag, sub in (('<min_deposit_dateplan>', 'план'), ('<min_deposit_datefakt>', 'факт')):
        add(11, 'date', tag, group, '05.2. Ввод первого месторождения участка в разработку', '', sub)
    for cat, text in ((11, 'Раздел 3. Геологическое изучение участка недр'),
                      (13, 'Раздел 4. Разведка месторождения'),
                      (15, 'Раздел 5. Добыча углеводородного сырья')):
        for job in category(jobs, cat):
            for suffix, sub in (('jobplan', 'год: план'), ('jobfakt', 'год: факт'),
                                ('jobplan1', 'всего: план'), ('jobfakt1', 'всего: факт')):
                add(10, 'number', '<l%d_%s>' % (job['id'], suffix), text,
                    '%s. %s' % (job['line'], job['title']), job['unit'] or '', sub)
    for job in category(jobs, 17):
        for suffix, sub in (('JobFirstLic', 'на дату выдачи перв. лицензии'),
                            ('JobDepositOpen', 'на дату открытия месторождения'),
                            ('JobYearEnd', 'на конец отчётного года')):
            add(12, 'number', '<l%d_%s>' % (job['id'], suffix), 'Раздел 6. Движение запасов и ресурсов',
                '%s. %s' % (job['line'], job['title']), job['unit'] or '', sub)

    sh = Sheet('Сводная таблица', [c[0] for c in columns], landscape=True, paper=8, grid=False)
    n = len(columns)
    # The title is printed again on every page with the repeated columns A to F, so it wraps
    # inside them instead of running out of the page's edge.
    sh.put(1, 1, 'Сводная таблица сведений о выполнении условий пользования недрами по лицензиям '
                 'на углеводородное сырьё за <yearinfo> год', 'bigtitle', to_col=6)
    sh.heights[1] = 34
    sh.put(2, 1, 'Составлена по данным формы № 3-ЖК; запасы приведены по состоянию на 1 января '
                 '<next_year> года', 'subtitle', to_col=6)
    sh.heights[2] = 26
    # Header: group (row 4), line title (5), unit (6), sub-label (7), column numbers (8).
    c = 1
    while c <= n:
        g = header[c - 1][0]
        if g is None:
            sh.put(4, c, header[c - 1][1], 'head', to_row=7)
            c += 1
            continue
        end = c
        while end < n and header[end][0] == g:
            end += 1
        sh.put(4, c, g, 'boldhead', to_col=end)
        t = c
        while t <= end:
            title = header[t - 1][1]
            stop = t
            while stop < end and header[stop][1] == title:
                stop += 1
            unit = header[t - 1][2]
            if stop == t:
                sh.put(5, t, title, 'head', to_row=7)
            elif unit:
                sh.put(5, t, title, 'head', to_col=stop)
                sh.put(6, t, unit, 'head', to_col=stop)
            else:
                sh.put(5, t, title, 'head', to_col=stop, to_row=6)
            for s in range(t, stop + 1):
                if stop > t:
                    sh.put(7, s, header[s - 1][3], 'head')
            t = stop + 1
        c = end + 1
    sh.heights[4] = 27
    sh.heights[5] = 66
    sh.heights[6] = 14
    sh.heights[7] = 40
    for c in range(1, n + 1):
        sh.put(8, c, c, 'colno')
    # The block of rows 10 to 13; row 11 is the line template.
    sh.heights[9] = 4
    sh.heights[10] = 6
    for c, (width, style, tag) in enumerate(columns, start=1):
        sh.put(11, c, tag, style)
    sh.heights[11] = 27
    sh.heights[12] = 6
    sh.heights[13] = 6
    sh.print_rows = (4, 8)
    sh.print_cols = (1, 6)
    sh.scale = 55
    return sh


def service_sheet(number, text):
    sh = Sheet('Служебный %d' % number, [90], hidden=True)
    sh.put(1, 1, text, 'label')
    return sh


def main():
    jobs = job_types()
    templates = os.path.join(ROOT, 'templates')
    write_workbook(os.path.join(templates, 'Форма № 3-ЖК'), [title_sheet(), licence_sheet(jobs)])
    service = ['Служебный лист шаблона сводной таблицы: не заполняется программой.'] * 6
    write_workbook(os.path.join(templates, 'report1'),
                   [service_sheet(i + 1, t) for i, t in enumerate(service)] + [summary_sheet(jobs)])


if __name__ == '__main__':
    main()
