"""Opens CSV files in LibreOffice Calc the way a spreadsheet opens them, and prints each sheet
to a PDF page that holds just its cells, with the grid and the row and column headers.

Usage: render_sheet.py PIPE_NAME CSV FILTER_OPTIONS PDF [CSV FILTER_OPTIONS PDF ...]
Talks to a LibreOffice already started with --accept="pipe,name=PIPE_NAME;urp;".
"""
import sys
import time

import uno
from com.sun.star.beans import PropertyValue


def props(**values):
    result = []
    for name, value in values.items():
        prop = PropertyValue()
        prop.Name = name
        prop.Value = value
        result.append(prop)
    return tuple(result)


def connect(pipe_name):
    resolver = uno.getComponentContext().ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", uno.getComponentContext())
    url = "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe_name
    for _ in range(600):  # LibreOffice takes a while to start in a new profile
        try:
            return resolver.resolve(url)
        except Exception:
            time.sleep(0.1)
    raise SystemExit("LibreOffice did not answer on pipe " + pipe_name)


def render(desktop, csv_path, filter_options, pdf_path):
    document = desktop.loadComponentFromURL(
        uno.systemPathToFileUrl(csv_path), "_blank", 0,
        props(FilterName="Text - txt - csv (StarCalc)", FilterOptions=filter_options,
              Hidden=True))
    sheet = document.Sheets.getByIndex(0)
    # Five columns and five rows, whatever the data filled, each column as wide as its text:
    # the "before" file puts whole lines into column A.
    cells = sheet.getCellRangeByName("A1:E5")
    cells.Columns.OptimalWidth = True
    sheet.setPrintAreas((cells.RangeAddress,))
    style = document.StyleFamilies.getByName("PageStyles").getByName(sheet.PageStyle)
    if not style.IsLandscape:  # wide enough for the long lines of the "before" file
        size = style.Size
        size.Width, size.Height = size.Height, size.Width
        style.IsLandscape = True
        style.Size = size
    style.PrintGrid = True
    style.PrintHeaders = True
    style.HeaderIsOn = False
    style.FooterIsOn = False
    document.storeToURL(uno.systemPathToFileUrl(pdf_path), props(FilterName="calc_pdf_Export"))
    document.close(True)


def main(argv):
    if len(argv) < 5 or (len(argv) - 2) % 3 != 0:
        raise SystemExit(__doc__)
    context = connect(argv[1])
    desktop = context.ServiceManager.createInstanceWithContext(
        "com.sun.star.frame.Desktop", context)
    for i in range(2, len(argv), 3):
        render(desktop, argv[i], argv[i + 1], argv[i + 2])
    try:
        desktop.terminate()
    except Exception:
        pass  # the connection goes with it


if __name__ == "__main__":
    main(sys.argv)
