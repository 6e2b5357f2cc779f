#include "db/filterfile.h"

#include "core/datafolder.h"
#include "core/textfile.h"

#include <QDir>
#include <QFile>

namespace tv {

namespace {

// A value is one line of the file, so line breaks typed into it become blanks.
QString one_line(const QString& value)
{
    QString v = value;
    v.replace(QLatin1String("\r\n"), QLatin1String(" "));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v;
}

void write_rows(QString& out, const QList<TXFilter>& rows)
{
    out += QString::number(rows.size() - 1) + QLatin1Char('\n');
    for (const TXFilter& r : rows) {
        out += QString::number(r.connector) + QLatin1Char('\n');
        out += QString::number(r.field) + QLatin1Char('\n');
        out += QString::number(r.oper) + QLatin1Char('\n');
        out += one_line(r.value) + QLatin1Char('\n');
    }
}

bool read_int(const QStringList& lines, qsizetype& at, int& value)
{
    if (at >= lines.size())
        return false;
    bool ok = false;
    value = lines[at++].trimmed().toInt(&ok);
    return ok;
}

// Reads the count line and the rows that follow it, starting at `at`.
bool read_rows(const QStringList& lines, qsizetype& at, bool measurement, QList<TXFilter>& rows)
{
    int last = 0;
    if (!read_int(lines, at, last) || last < -1)
        return false;
    // Each row takes four lines; a count beyond what the file holds is a damaged file.
    if (qsizetype(last + 1) * 4 > lines.size() - at)
        return false;
    for (int i = 0; i <= last; ++i) {
        TXFilter r;
        if (!read_int(lines, at, r.connector) || !read_int(lines, at, r.field) || !read_int(lines, at, r.oper))
            return false;
        r.value = lines[at++];
        if (!valid_filter_row(r, measurement))
            return false;
        rows.append(r);
    }
    return true;
}

}

QString filters_folder(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("system/filters"));
}

QString filter_file_path(const QString& programFolder, const QString& fileName)
{
    return path_inside(filters_folder(programFolder), fileName);
}

bool save_filter(const QString& path, const TFilterLists& lists)
{
    if (path.isEmpty())
        return false;
    QString out = QStringLiteral("Patient filter data\n");
    write_rows(out, lists.patients);
    out += QStringLiteral("Measurements filter data\n");
    write_rows(out, lists.measurements);
    return write_text_file(path, out);
}

bool load_filter(const QString& path, TFilterLists& lists)
{
    lists.clear();
    if (path.isEmpty() || !QFile::exists(path))
        return false;
    const QStringList lines = read_text_lines(path);
    QList<TXFilter> patients;
    QList<TXFilter> measurements;
    // The header lines are skipped by position: older files wrote them in other languages.
    qsizetype at = 1;
    if (!read_rows(lines, at, false, patients))
        return false;
    ++at;
    if (!read_rows(lines, at, true, measurements))
        return false;
    lists.patients = patients;
    lists.measurements = measurements;
    return true;
}

QStringList filter_file_names(const QString& programFolder)
{
    return QDir(filters_folder(programFolder))
        .entryList({QStringLiteral("*.f")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

}
