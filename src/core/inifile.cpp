/*
 * Wraps SimpleIni behind a Qt interface. The constructor reads and decodes the file once into
 * memory, reads and writes act only on that copy, and save renders it back to disk.
 * make_owner_only works on the file on disk, apart from the loaded copy.
 */
#include "core/inifile.h"
#include "core/regularfile.h"
#include "core/textfile.h"

#include <QFile>

#include <sys/stat.h>
// The text is decoded to UTF-8 before it reaches the parser, so no conversion layer is needed.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace tv {

struct IniFile::Data {
    CSimpleIniA ini{true, false, false}; // sections and keys match without regard to case
};

IniFile::IniFile(QString path)
    : m_path(std::move(path))
    , m_data(std::make_unique<Data>())
{
    // "key=value" without blanks, as the files have always been written.
    m_data->ini.SetSpaces(false);
    std::string raw, problem;
    // A missing or unreadable file leaves an empty store with m_exists false; writes still land in
    // that empty store.
    if (!read_regular_file(m_path.toStdString(), FileKind::Settings, raw, problem))
        return;
    m_exists = true;
    QByteArray bytes = QByteArray::fromStdString(raw);
    // The UTF-8 byte-order mark is dropped so it cannot end up inside the first section or key
    // name.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QByteArray utf8 = decode_text(bytes).toUtf8();
    m_data->ini.LoadData(utf8.constData(), static_cast<size_t>(utf8.size()));
}

IniFile::~IniFile() = default;

bool IniFile::has(const QString& section, const QString& key) const
{
    return m_data->ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData()) != nullptr;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& fallback) const
{
    const char* value = m_data->ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData());
    // A key present with an empty value yields "", not the fallback.
    return value ? QString::fromUtf8(value) : fallback;
}

bool IniFile::parseInt(const QString& text, int& value)
{
    bool ok = false;
    const int parsed = text.trimmed().toInt(&ok, 10);
    if (ok)
        value = parsed;
    return ok;
}

int IniFile::readInt(const QString& section, const QString& key, int fallback) const
{
    int value = fallback;
    // A missing key reads as "", which fails parseInt, so "abc", "0x10" and absence all give
    // fallback.
    if (!parseInt(readString(section, key), value))
        return fallback;
    return value;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    m_data->ini.SetValue(section.toUtf8().constData(), key.toUtf8().constData(),
                         value.toUtf8().constData());
}

void IniFile::writeInt(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::remove(const QString& section, const QString& key)
{
    // The final true also drops the section once its last key is gone.
    m_data->ini.Delete(section.toUtf8().constData(), key.toUtf8().constData(), true);
}

bool IniFile::save(bool ownerOnly) const
{
    std::string out;
    if (m_data->ini.Save(out) < 0)
        return false;
    // Older tools read these files too; CR LF keeps them readable there.
    QByteArray bytes = QByteArray::fromStdString(out);
    // Folding to LF first keeps line ends that are already CR LF from turning into CR CR LF.
    bytes.replace("\r\n", "\n");
    bytes.replace("\n", "\r\n");
    return write_bytes_file(m_path, bytes, ownerOnly);
}

bool IniFile::make_owner_only() const
{
    struct stat st {};
    const QByteArray path = QFile::encodeName(m_path);
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // A file already free of group and other bits needs no chmod. Otherwise 0644 becomes 0600, and
    // any owner execute bit is dropped as well.
    if ((st.st_mode & 0077) == 0)
        return true;
    return ::chmod(path.constData(), S_IRUSR | S_IWUSR) == 0;
}

}
