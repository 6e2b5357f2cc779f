/*
 * Keeps the report flags as a fixed 23-byte file, copying each byte verbatim on load. Anything
 * unusable is replaced by the defaults, which are written back at once.
 */
#include "core/protocoloptions.h"

#include "core/regularfile.h"
#include "core/textfile.h"

#include <QDir>

namespace tv {

void ProtocolOptions::set(int flag, bool value)
{
    // Flags outside 0 to 22 are ignored, so a caller cannot write past the array.
    if (flag >= 0 && flag < kSize)
        bytes[static_cast<std::size_t>(flag)] = value ? 1 : 0;
}

ProtocolOptions ProtocolOptions::defaults()
{
    ProtocolOptions o;
    // FormalizedConclusion is 17, so flags 0 to 17 are switched on.
    for (int i = 0; i <= FormalizedConclusion; ++i)
        o.set(i, true);
    return o;
}

QString protocol_options_path(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("system/protocol"));
}

ProtocolOptions load_protocol_options(const QString& folder)
{
    const QString path = protocol_options_path(folder);
    std::string bytes, problem;
    if (read_regular_file(path.toStdString(), FileKind::Filter, bytes, problem)
        && bytes.size() == static_cast<std::size_t>(ProtocolOptions::kSize)) {
        ProtocolOptions o;
        // Bytes other than 0 or 1 are kept as read, and on() treats them as off.
        for (int i = 0; i < ProtocolOptions::kSize; ++i)
            o.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
        return o;
    }
    const ProtocolOptions o = ProtocolOptions::defaults();
    save_protocol_options(o, folder);
    return o;
}

bool save_protocol_options(const ProtocolOptions& options, const QString& folder)
{
    QDir(folder).mkpath(QStringLiteral("system"));
    const QByteArray bytes(reinterpret_cast<const char*>(options.bytes.data()), ProtocolOptions::kSize);
    return write_bytes_file(protocol_options_path(folder), bytes);
}

}
