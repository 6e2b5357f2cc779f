/*
 * Builds a flat JSON object as text. body_ starts as "{", and each add writes a comma when needed,
 * then the quoted key and the value. str() appends the closing brace.
 */
#include "jsonobject.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tv {

std::string JsonObject::quoted(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch; // UTF-8 passes through
            }
        }
    }
    out += '"';
    return out;
}

void JsonObject::key(std::string_view k)
{
    // A size above 1 means a field already follows the "{", so a comma is needed.
    if (body_.size() > 1)
        body_ += ',';
    body_ += quoted(k);
    body_ += ':';
}

void JsonObject::add(std::string_view k, int value)
{
    key(k);
    body_ += std::to_string(value);
}

void JsonObject::add(std::string_view k, double value)
{
    key(k);
    if (!std::isfinite(value)) {
        body_ += "null";
        return;
    }
    char buf[32];
    // With no format argument, to_chars writes the shortest text that reads back to the same
    // double, which fits in 32 bytes.
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    body_.append(buf, res.ptr);
}

void JsonObject::add(std::string_view k, std::string_view value)
{
    key(k);
    body_ += quoted(value);
}

void JsonObject::add(std::string_view k, const std::vector<std::string>& values)
{
    key(k);
    body_ += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            body_ += ',';
        body_ += quoted(values[i]);
    }
    body_ += ']';
}

} // namespace tv
