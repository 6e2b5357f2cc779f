/*
 * The constructor does all the reading, in a fixed order: shared strings, then style formats, then
 * the sheets. Every cell looks up its string index and style index in the first two lists. Sheets
 * are read in workbook order, each found through its relationship id. Reading fills per-sheet
 * hashes of cells, frozen rows and column widths, which the const getters only look up. Each part
 * is a separate unzip run; a missing part adds a test failure and reads as empty.
 */
#pragma once

// Reads back an .xlsx workbook for tests: the file is a zip of XML parts, unpacked one part
// at a time with `unzip -p` and read with QXmlStreamReader. Enough of the format to check
// what a user sees: sheet names, cell values and types, number formats, the frozen pane and
// the column widths.

#include <QHash>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace tv::test {

// A default cell, with present false, is what cell() returns for a sheet or reference the book
// does not have.
struct XlsxCell {
    bool present = false;
    QString type;   // "s" shared string, "" or "n" number, "str"/"inlineStr" text
    QString value;  // the number as written, or the text of a string cell
    QString format; // the number format's code ("General" when none)
};

class XlsxBook {
public:
    explicit XlsxBook(const QString& path) : m_path(path)
    {
        readStrings();
        readFormats();
        readSheets();
    }

    const QStringList& sheets() const { return m_sheetNames; }

    // The cell `ref` ("B2") of the sheet named `sheet`.
    XlsxCell cell(const QString& sheet, const QString& ref) const
    {
        const auto s = m_cells.find(sheet);
        if (s == m_cells.end())
            return {};
        return s->value(ref);
    }
    // The frozen rows (the ySplit of the frozen pane), 0 when none.
    int frozenRows(const QString& sheet) const { return m_frozen.value(sheet); }
    // Width of column `col` (1-based) as set, 0 when left at the default.
    double width(const QString& sheet, int col) const { return m_widths.value(sheet).value(col); }

    QByteArray part(const QString& name) const
    {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), m_path, name});
        // A part missing from the archive makes unzip exit with a non-zero code.
        if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0) {
            ADD_FAILURE() << "cannot read " << name.toStdString() << " of " << m_path.toStdString();
            return {};
        }
        return unzip.readAllStandardOutput();
    }

private:
    void readStrings()
    {
        // An item's position in m_strings is the index that cells of type "s" hold.
        QXmlStreamReader xml(part(QStringLiteral("xl/sharedStrings.xml")));
        QString current;
        bool inItem = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
                inItem = true;
                current.clear();
            } else if (xml.isStartElement() && xml.name() == QLatin1String("t") && inItem) {
                // Every t inside one si is appended, so the runs of rich text join into one
                // string.
                current += xml.readElementText();
            } else if (xml.isEndElement() && xml.name() == QLatin1String("si")) {
                m_strings << current;
                inItem = false;
            }
        }
    }

    void readFormats()
    {
        // Built-in formats the tests rely on. numFmt elements add custom codes or override these
        // by id, and any other id maps to an empty string.
        QHash<int, QString> codes{{0, QStringLiteral("General")}, {1, QStringLiteral("0")},
                                  {2, QStringLiteral("0.00")}, {14, QStringLiteral("m/d/yyyy")}};
        QXmlStreamReader xml(part(QStringLiteral("xl/styles.xml")));
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            xml.readNext();
            // numFmts come before cellXfs in styles.xml, so codes is complete by the time the xf
            // elements are read.
            if (xml.isStartElement() && xml.name() == QLatin1String("numFmt"))
                codes.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                             xml.attributes().value(QLatin1String("formatCode")).toString());
            else if (xml.isStartElement() && xml.name() == QLatin1String("cellXfs"))
                inCellXfs = true;
            else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs"))
                inCellXfs = false;
            else if (xml.isStartElement() && xml.name() == QLatin1String("xf") && inCellXfs)
                m_styleFormats << codes.value(xml.attributes().value(QLatin1String("numFmtId")).toInt());
        }
    }

    void readSheets()
    {
        QHash<QString, QString> targets; // relationship id -> part
        // Targets are relative to xl/: "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml"
        // below.
        QXmlStreamReader rels(part(QStringLiteral("xl/_rels/workbook.xml.rels")));
        while (!rels.atEnd())
            if (rels.readNext() == QXmlStreamReader::StartElement && rels.name() == QLatin1String("Relationship"))
                targets.insert(rels.attributes().value(QLatin1String("Id")).toString(),
                               rels.attributes().value(QLatin1String("Target")).toString());
        QXmlStreamReader book(part(QStringLiteral("xl/workbook.xml")));
        while (!book.atEnd()) {
            if (book.readNext() != QXmlStreamReader::StartElement || book.name() != QLatin1String("sheet"))
                continue;
            const QString name = book.attributes().value(QLatin1String("name")).toString();
            QString rid;
            // The attribute is the namespaced r:id. name() gives the local part "id", so no
            // namespace prefix has to be resolved.
            for (const QXmlStreamAttribute& a : book.attributes())
                if (a.name() == QLatin1String("id"))
                    rid = a.value().toString();
            m_sheetNames << name;
            readSheet(name, QStringLiteral("xl/") + targets.value(rid));
        }
    }

    void readSheet(const QString& name, const QString& partName)
    {
        QXmlStreamReader xml(part(partName));
        // operator[] creates the entry, so a sheet without cells still has an empty hash.
        QHash<QString, XlsxCell>& cells = m_cells[name];
        QString ref;
        XlsxCell cell;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("c")) {
                ref = xml.attributes().value(QLatin1String("r")).toString();
                cell = XlsxCell{};
                cell.present = true;
                cell.type = xml.attributes().value(QLatin1String("t")).toString();
                // A cell without an s attribute reads as style 0.
                const int style = xml.attributes().value(QLatin1String("s")).toInt();
                cell.format = m_styleFormats.value(style, QStringLiteral("General"));
            } else if (xml.isStartElement() && (xml.name() == QLatin1String("v") || xml.name() == QLatin1String("t"))) {
                cell.value = xml.readElementText();
                if (cell.type == QLatin1String("s"))
                    cell.value = m_strings.value(cell.value.toInt());
            } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
                cells.insert(ref, cell);
            } else if (xml.isStartElement() && xml.name() == QLatin1String("pane")
                       && xml.attributes().value(QLatin1String("state")) == QLatin1String("frozen")) {
                m_frozen[name] = xml.attributes().value(QLatin1String("ySplit")).toInt();
            } else if (xml.isStartElement() && xml.name() == QLatin1String("col")) {
                const int min = xml.attributes().value(QLatin1String("min")).toInt();
                const int max = xml.attributes().value(QLatin1String("max")).toInt();
                // One col element covers a range: min 2, max 4 and width 12 set columns 2, 3 and 4
                // to 12.
                for (int c = min; c <= max; ++c)
                    m_widths[name][c] = xml.attributes().value(QLatin1String("width")).toDouble();
            }
        }
    }

    QString m_path;
    QStringList m_strings;
    QStringList m_styleFormats;
    QStringList m_sheetNames;
    QHash<QString, QHash<QString, XlsxCell>> m_cells;
    QHash<QString, int> m_frozen;
    QHash<QString, QMap<int, double>> m_widths;
};

}
