#include "OdbcHandle.h"

#include "Error.h"

#include <utility>

namespace qkq::db {

std::vector<Diagnostic> readDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    std::vector<Diagnostic> records;
    if (handle == SQL_NULL_HANDLE)
        return records;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLRETURN rc
            = SQLGetDiagRecW(handleType, handle, record, state, &native, nullptr, 0, &length);
        if (!succeeded(rc))
            break;
        std::vector<SQLWCHAR> text(static_cast<size_t>(length) + 1);
        rc = SQLGetDiagRecW(handleType, handle, record, state, &native, text.data(),
                            static_cast<SQLSMALLINT>(text.size()), &length);
        if (!succeeded(rc))
            break;
        records.push_back({QString::fromUtf16(reinterpret_cast<const char16_t *>(state), 5),
                           static_cast<int>(native),
                           QString::fromUtf16(reinterpret_cast<const char16_t *>(text.data()),
                                              qMin<qsizetype>(length, text.size() - 1))});
    }
    return records;
}

Error errorFrom(SQLSMALLINT handleType, SQLHANDLE handle, const QString &fallback)
{
    std::vector<Diagnostic> records = readDiagnostics(handleType, handle);
    for (Diagnostic &record : records)
        record.message = stripDriverPrefixes(record.message);
    return Error(std::move(records), fallback);
}

OdbcHandle::OdbcHandle(SQLSMALLINT type, SQLHANDLE parent) : type_(type)
{
    const SQLRETURN rc = SQLAllocHandle(type, parent, &handle_);
    if (!succeeded(rc)) {
        handle_ = SQL_NULL_HANDLE;
        const SQLSMALLINT parentType = type == SQL_HANDLE_DBC ? SQL_HANDLE_ENV : SQL_HANDLE_DBC;
        throw errorFrom(parentType, parent,
                        QStringLiteral("The ODBC driver manager could not allocate a handle."));
    }
}

OdbcHandle::~OdbcHandle()
{
    reset();
}

OdbcHandle::OdbcHandle(OdbcHandle &&other) noexcept
    : type_(other.type_), handle_(std::exchange(other.handle_, SQLHANDLE {}))
{ }

OdbcHandle &OdbcHandle::operator=(OdbcHandle &&other) noexcept
{
    if (this != &other) {
        reset();
        type_ = other.type_;
        handle_ = std::exchange(other.handle_, SQLHANDLE {});
    }
    return *this;
}

void OdbcHandle::reset()
{
    if (handle_ != SQL_NULL_HANDLE)
        SQLFreeHandle(type_, std::exchange(handle_, SQLHANDLE {}));
}

} // namespace qkq::db
