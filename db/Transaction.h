#pragma once

// Scope guards for a batch on the target: the transaction, and IDENTITY_INSERT, which is a
// session setting that a rollback does not undo.

#include <QString>

namespace qkq::db {

class Connection;

// Begins a transaction; rolls it back on destruction unless commit() succeeded.
class Transaction
{
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    Connection &connection_;
    bool open_ = true;
};

// Switches IDENTITY_INSERT off for the table on destruction, unless dismissed because the
// batch's own statement already did. The table name is the one the batch switched it on for,
// spelled as the batch spells it. Failures there are swallowed: the batch's error, if any,
// is the one that matters, and a broken connection takes the setting with it.
class IdentityInsertOff
{
public:
    IdentityInsertOff(Connection &connection, const QString &table);
    ~IdentityInsertOff();
    IdentityInsertOff(const IdentityInsertOff &) = delete;
    IdentityInsertOff &operator=(const IdentityInsertOff &) = delete;

    void dismiss() { armed_ = false; }

private:
    Connection &connection_;
    QString statement_;
    bool armed_ = true;
};

} // namespace qkq::db
