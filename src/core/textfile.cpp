/*
 * Reads and writes the program's text and settings files. Reading goes through read_regular_file,
 * strips a leading UTF-8 byte order mark and decodes the bytes as UTF-8, falling back to code page
 * 1251. Writing goes through QSaveFile, with owner-only permissions when asked.
 */
#include "core/textfile.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace tv {

QString decode_text(const QByteArray& bytes)
{
    // Stateless, so hasError() reflects this buffer alone; any invalid UTF-8 makes the whole
    // buffer decode as 1251, and Latin-1 is used when that codec is unavailable.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder cp1251("windows-1251");
    if (cp1251.isValid())
        return cp1251(bytes);
    return QString::fromLatin1(bytes);
}

QByteArray encode_cp1251(const QString& text)
{
    QStringEncoder cp1251("windows-1251");
    return cp1251(text);
}

bool read_text_file(const QString& path, QString& text, FileKind kind, QString* problem)
{
    text.clear();
    std::string raw, why;
    if (!read_regular_file(path.toStdString(), kind, raw, why)) {
        if (problem)
            *problem = QString::fromStdString(why);
        return false;
    }
    QByteArray bytes = QByteArray::fromStdString(raw);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    text = decode_text(bytes);
    return true;
}

QStringList read_text_lines(const QString& path, FileKind kind)
{
    QString text;
    if (!read_text_file(path, text, kind))
        return {};
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Only the empty piece after a final newline is dropped: "a\nb\n" gives two lines, while blank
    // lines inside stay.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool write_bytes_file(const QString& path, const QByteArray& bytes, bool ownerOnly)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before any bytes are written and set again on the committed path.
    if (ownerOnly)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size())
        return false;
    if (!file.commit())
        return false;
    if (ownerOnly)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

bool write_text_file(const QString& path, const QString& text, bool ownerOnly)
{
    return write_bytes_file(path, text.toUtf8(), ownerOnly);
}

}
