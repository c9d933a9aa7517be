#pragma once

// The identity values of the run's target tables. The server never gives an identity value back:
// a rolled-back copy leaves a table's last value where the copy took it, and rows inserted with
// IDENTITY_INSERT raise it to their largest value. Each table's values are read just before its
// own copy (values another program drew while earlier tables were copied are then already
// counted), and put back only for tables whose copies were rolled back. A gap would be harmless;
// a value set below rows another program committed would make its next insert collide, so each
// value put back is raised to the column's largest where that is higher.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace qkq {

class DatabaseLink;

class IdentitySeeds
{
public:
    // Reads the table's values just before its first copy, in the run's transaction; a table
    // without an identity column is left out, one whose values cannot be read is named by
    // putBack as one it could not put back.
    void readBeforeCopy(DatabaseLink &target, const QString &table);

    // The last value of each table read, as the run leaves it: a rollback gives no identity
    // value back, so this is read once the transaction has ended, however it ended.
    struct Left
    {
        QMap<QString, std::optional<QString>> lastValues;
        QString unreadReason; // the server's text when they could not be read
    };
    Left readLeft(DatabaseLink &target) const;

    struct Report
    {
        QStringList restored; // log lines: the values put back
        QStringList warnings; // tables whose values stay moved, and why
    };
    // Puts back the values of `rolledBack` (tables whose copies are known to have been rolled
    // back), each in one step that no other session's insert can come between, unless another
    // session has drawn a value since the run left it. Outside any transaction of the run.
    Report putBack(DatabaseLink &target, const Left &left, const QStringList &rolledBack) const;

private:
    struct Seed
    {
        QString table;
        std::optional<QString> lastValue; // sys.identity_columns.last_value; empty: never used
        QString seed; // IDENT_SEED
        QString increment; // IDENT_INCR
        QString typeName; // the identity column's type
        int precision = 0; // for decimal and numeric
    };
    void putBackOne(DatabaseLink &target, const Seed &seed, const QString &left,
                    Report &report) const;

    QList<Seed> seeds_;
    QStringList read_; // every table read, with or without an identity column
    QStringList unread_; // tables whose values could not be read, with the server's reason
};

} // namespace qkq
