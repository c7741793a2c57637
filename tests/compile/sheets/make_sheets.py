#!/usr/bin/python3
"""Writes the .xls compile sheets the tests read, with python3-xlwt (Debian
package), so that they are real workbooks made without the original tools.

    make_sheets.py <output folder>

full.xls   a heading row, 19 device rows (rows 2 to 20), three more device
           rows after row 20 and a second worksheet that must not be read.
cells.xls  text, integer, fractional and empty cells, a date, lower-case
           section names, rows that are not device rows.
forged.xls a cell holding a line break that would add a key to the
           compiled description.
"""
import datetime
import os
import sys

import xlwt

HEADING = ["Device", "HW Version", "Note", "CPU", "SA", "EA", "", "", "", "Target FW", "File", ""]

# Device, section, CPU, SA, EA, target version, file.
DEVICES = [
    ("Control Panel", "CP001", "FUJITSU", "FC0000", "FFFFFF", "CP010203ENG001122", "cp.mhx"),
    ("PSTN", "PSTN001", "PIC18", "0400", "7FFF", "PS010203ENG001122", "pstn.hex"),
    ("GSM", "GSM002", "PIC18", "0400", "7FFF", "GS010203ENG001122", "gsm.hex"),
    ("HA", "HA001", "PIC16", "0000", "1E03", "HA010203ENG001122", "ha.hex"),
    ("Keypad", "KB003", "PIC16", "0000", "1E03", "KB010203ENG001122", "kb.hex"),
    ("Keypad 2", "KB004", "PIC16", "0000", "1E03", "KB010204ENG001122", "kb4.hex"),
    ("Keypad 5", "KB005", "PIC16", "0000", "1E03", "KB010205ENG001122", "kb5.hex"),
    ("Keypad 6", "KB006", "PIC16", "0000", "1E03", "KB010206ENG001122", "kb6.hex"),
    ("Voice Memory", "Voice003", "", "000000", "7FFFFF", "PV010203ENG001122", "voice.hex"),
    ("Voice Module", "VM001", "PIC16", "0000", "1E03", "VM010203ENG001122", "vm.hex"),
    ("RF-Transceiver", "RFT001", "PIC16", "0000", "1E03", "RF010203ENG001122", "rf.hex"),
    ("Zone Expander", "HZE001", "PIC16", "0000", "1E03", "ZE010203ENG001122", "ze.hex"),
    ("Zone Expander 2", "HZE002", "PIC16", "0000", "1E03", "ZE010204ENG001122", "ze2.hex"),
    ("Zone Expander 3", "HZE003", "PIC16", "0000", "1E03", "ZE010205ENG001122", "ze3.hex"),
    ("Zone Expander 4", "HZE004", "PIC16", "0000", "1E03", "ZE010206ENG001122", "ze4.hex"),
    ("Terminal unit", "TUI001", "PIC18LF2420", "0400", "7FFF", "TU010203ENG001122", "tui.hex"),
    ("Communication module", "CM001", "PIC18", "0400", "7FFF", "CM010203ENG001122", "cm.hex"),
    ("Language File", "LF003", "PIC16", "000000", "7FFFFF", "LF010203ENG001122", "lf.hex"),
    ("Defaults File", "DF003", "PIC16", "000000", "7FFFFF", "DF010203ENG001122", "df.hex"),
]


def device_row(sheet, row, device):
    """A device row in the layout its processor asks for: processor in D
    when it begins with "FUJ" or "PIC", else in E (the voice memory without
    a processor too)."""
    name, section, cpu, sa, ea, sv, file = device
    if cpu[:3] in ("FUJ", "PIC"):
        columns = ((0, name), (1, section), (3, cpu), (4, sa), (5, ea), (9, sv), (10, file))
    else:
        columns = ((0, name), (1, section), (4, cpu), (5, sa), (6, ea), (10, sv), (11, file))
    for column, value in columns:
        if value != "":
            sheet.write(row, column, value)


def write_row(sheet, row, values):
    for column, value in enumerate(values):
        if value is not None and value != "":
            sheet.write(row, column, value)


def full(path):
    book = xlwt.Workbook()
    sheet = book.add_sheet("Devices")
    write_row(sheet, 0, HEADING)
    for i, device in enumerate(DEVICES):
        device_row(sheet, i + 1, device)  # rows 2 to 20
    for i in range(3):  # rows 21 to 23: never read
        device_row(sheet, 20 + i, ("Late %d" % i, "CP%03d" % (900 + i), "PIC18", "0400", "7FFF",
                                   "CP990203ENG001122", "late.hex"))
    other = book.add_sheet("Other")
    device_row(other, 0, ("Second sheet", "CP777", "PIC18", "0400", "7FFF", "CP770203ENG001122", "other.hex"))
    book.save(path)


def cells(path):
    book = xlwt.Workbook()
    sheet = book.add_sheet("Cells")
    date_style = xlwt.easyxf(num_format_str="YYYY-MM-DD")
    # Row 1: a device row whose section is written in lower case; numbers in
    # SA, EA and the fields that are not used.
    write_row(sheet, 0, ["Control Panel", "cp001", 7, "PIC18", 1024, 32767, 1.5, 0.001, 1e20, "CP010203$ENG001",
                         "cp.hex", -3])
    # Row 2: column B is no device code: skipped.
    write_row(sheet, 1, ["Nothing", "XYZ", "", "PIC18", "0400", "7FFF", "", "", "", "x", "x.hex", ""])
    # Row 3: column B empty: skipped.
    write_row(sheet, 2, ["Empty", None, "", "PIC18", "0400", "7FFF", "", "", "", "x", "x.hex", ""])
    # Row 4: a second heading ("HW" in column B): skipped.
    write_row(sheet, 3, ["Device", "hw", "", "", "", "", "", "", "", "", "", ""])
    # Row 5: "CE" somewhere in column B makes a device row; empty cells
    # between filled ones; a date; a large integer; the other layout.
    write_row(sheet, 4, ["Expander", "aceX", None, "STM32", "LPC1768", "8000", None, None, None, None,
                         "AB010203ENG001122", "ze.hex"])
    sheet.write(4, 6, datetime.date(2024, 1, 31), date_style)
    sheet.write(4, 8, 123456789012)
    # Row 6: a voice memory row without a processor.
    write_row(sheet, 5, ["Voice Memory", "Voice003", "", "", "", "000000", "7FFFFF", "", "", "", "PV010203ENG001122",
                         "voice.hex"])
    book.add_sheet("Unused")
    book.save(path)


def forged(path):
    book = xlwt.Workbook()
    sheet = book.add_sheet("Devices")
    write_row(sheet, 0, HEADING)
    device_row(sheet, 1, DEVICES[0])
    # The file cell holds a line break and a key line of its own.
    device_row(sheet, 2, ("PSTN", "PSTN001", "PIC18", "0400", "7FFF", "PS010203ENG001122",
                          "pstn.hex\r\nDefaults=forged.srp"))
    book.save(path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    full(os.path.join(out, "full.xls"))
    cells(os.path.join(out, "cells.xls"))
    forged(os.path.join(out, "forged.xls"))


if __name__ == "__main__":
    main()
