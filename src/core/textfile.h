#pragma once

#include "core/regularfile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tv {

// Text files of older installations are in code page 1251; ours are UTF-8. Reading takes
// UTF-8 when the bytes are valid UTF-8, else 1251. Lines may end in CR LF or LF.
QString decode_text(const QByteArray& bytes);
QByteArray encode_cp1251(const QString& text);

// Returns false (and leaves `text` empty) when the file cannot be read, is not a regular
// file or is larger than its kind can be (`problem`, when given, says which).
bool read_text_file(const QString& path, QString& text, FileKind kind = FileKind::Filter, QString* problem = nullptr);
QStringList read_text_lines(const QString& path, FileKind kind = FileKind::Filter);

// Writes UTF-8 through a temporary file renamed over the target, so a crash never leaves
// half a settings file. `ownerOnly` gives the file mode 0600 (files holding secrets).
bool write_text_file(const QString& path, const QString& text, bool ownerOnly = false);
bool write_bytes_file(const QString& path, const QByteArray& bytes, bool ownerOnly = false);

}
