#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <algorithm>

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

// A list statement kept in its parts, so that code above the database layer asks for the
// form it needs instead of cutting and splicing the text.
struct ListStatement {
    QString columns = QStringLiteral("*"); // the select list
    BoundSql source; // " FROM ... WHERE ..." (and any GROUP BY) with the values of its conditions
    QString order;   // " ORDER BY ...", or empty

    bool isEmpty() const { return source.isEmpty(); }
    BoundSql unordered() const { return BoundSql{QStringLiteral("SELECT ") + columns, {}} + source; }
    BoundSql ordered() const { return unordered().text(order); }
    // `rows` rows of the ordered list from row `offset` on.
    BoundSql page(int offset, int rows) const
    {
        return ordered().text(QStringLiteral(" LIMIT %1, %2").arg(std::max(offset, 0)).arg(std::max(rows, 0)));
    }
    // The number of rows; it needs no order.
    BoundSql counting() const
    {
        return BoundSql{QStringLiteral("SELECT COUNT(*) FROM ("), {}} + unordered()
            + BoundSql{QStringLiteral(") AS list"), {}};
    }
    // The same rows in the same order with only `keyColumns` selected.
    BoundSql keyReading(const QString& keyColumns) const
    {
        ListStatement keys = *this;
        keys.columns = keyColumns;
        return keys.ordered();
    }
    // The same list in another order (`newOrder` starts " ORDER BY").
    ListStatement orderedBy(const QString& newOrder) const
    {
        ListStatement other = *this;
        other.order = newOrder;
        return other;
    }
    // Rows equal in every sort column ordered by `column` too, so that two reads of the
    // list give them in one order. A list without an order stays without.
    ListStatement tiedBy(const QString& column) const
    {
        ListStatement tied = *this;
        if (!tied.order.isEmpty())
            tied.order += QStringLiteral(", ") + column;
        return tied;
    }
};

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
