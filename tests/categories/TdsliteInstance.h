#pragma once

// tdslite running in-process on a port of its own, its databases in a fresh temporary folder,
// with a login and a password made up for this instance.

#include <backend/Backend.h>

#include <QString>

#include <memory>

namespace qkq::testing_categories {

class TdsliteInstance
{
public:
    TdsliteInstance();
    ~TdsliteInstance();
    TdsliteInstance(const TdsliteInstance &) = delete;
    TdsliteInstance &operator=(const TdsliteInstance &) = delete;

    tdslite::Backend &backend();
    quint16 port() const;
    QString login() const;
    QString password() const;

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

} // namespace qkq::testing_categories
