#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace tv {

// SQL text with "?" placeholders and the values to bind to them, in order. Statements built
// from what users type carry their values here and never inside the text.
struct BoundSql {
    QString sql;
    QVariantList values;

    bool isEmpty() const { return sql.isEmpty(); }

    BoundSql& text(const QString& fragment)
    {
        sql += fragment;
        return *this;
    }
    // Appends one placeholder and its value.
    BoundSql& bind(const QVariant& value)
    {
        sql += QLatin1Char('?');
        values.append(value);
        return *this;
    }
    BoundSql& operator+=(const BoundSql& other)
    {
        sql += other.sql;
        values += other.values;
        return *this;
    }
};

inline BoundSql operator+(BoundSql a, const BoundSql& b)
{
    a += b;
    return a;
}

// Text matched literally by LIKE: the wildcards and the escape character a user types
// ("%", "_" and the backslash) are escaped.
inline QString like_escape(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size() + 2);
    for (const QChar c : value) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

// A "contains" pattern for LIKE: the text anywhere in the field.
inline QString like_contains_pattern(const QString& value)
{
    return QLatin1Char('%') + like_escape(value) + QLatin1Char('%');
}

}
