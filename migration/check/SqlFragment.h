#pragma once

// What a select item or a filter of the catalogue reads: the source columns it names and the
// text constants it holds. Enough to check the source has those columns and to bound how wide a
// value the item can give, without parsing T-SQL in full.

#include <QString>
#include <QStringList>

namespace qkq {

struct SqlFragment
{
    // Names that are neither keywords, functions nor the type of a CAST or CONVERT, in order. A
    // name may still be no column (a schema before a function, say): the caller knows the table.
    QStringList columns;
    QStringList textConstants; // the text between the quotes, '' undoubled
    QStringList numberConstants; // outside the types of CAST and CONVERT
    bool isColumn = false; // the whole fragment is one column name
    bool isConstant = false; // the whole fragment is one number or text constant

    // The text of the constant the whole fragment is, as written; only where isConstant.
    QString constantText() const
    {
        return textConstants.isEmpty() ? numberConstants.first() : textConstants.first();
    }
    // Where the whole fragment is one CASE … END, the text of each result it can give (after
    // THEN and ELSE), in order; empty otherwise. Without ELSE the CASE may also give NULL.
    QStringList caseResults;
};

SqlFragment readFragment(const QString &sql);

// The items whose values a select item gives: each result of a CASE that makes up the whole item,
// or else the item itself. A row's value is one of theirs, converted to the type they share.
QStringList resultItems(const QString &sql);

// Every character is ASCII, which every code page holds, one byte each.
bool isAscii(const QString &text);

} // namespace qkq
