#pragma once

// Stand-ins for the source and target connections: each opens or refuses as the test says and
// records the ODBC texts it was opened with, so a test sees what the run was handed.

#include "migration/Connections.h"
#include "migration/DatabaseLink.h"

#include <QStringList>

#include <memory>
#include <stdexcept>

namespace qkq::testing {

struct LinkLog
{
    QStringList openedWith;
    int batches = 0;
};

class FakeLink final : public DatabaseLink
{
public:
    FakeLink(std::shared_ptr<LinkLog> log, bool opens) : log_(std::move(log)), opens_(opens) { }

    void open(const ConnectionTexts &texts) override
    {
        if (!opens_)
            throw std::runtime_error("Login failed for user");
        log_->openedWith.append(texts.odbc);
        classic_ = texts.classic;
        open_ = true;
    }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    QString connectionString() const override { return classic_; }
    void runBatch(const db::Batch &) override { ++log_->batches; }
    qint64 countRows(const QString &) override { return 0; }

private:
    std::shared_ptr<LinkLog> log_;
    bool opens_;
    bool open_ = false;
    QString classic_;
};

struct FakeConnections
{
    std::unique_ptr<Connections> connections;
    std::shared_ptr<LinkLog> source = std::make_shared<LinkLog>();
    std::shared_ptr<LinkLog> target = std::make_shared<LinkLog>();
};

inline FakeConnections fakeConnections(bool sourceOpens = true, bool targetOpens = true)
{
    FakeConnections fake;
    fake.connections = std::make_unique<Connections>(
        db::ClientSettings {}, std::make_unique<FakeLink>(fake.source, sourceOpens),
        std::make_unique<FakeLink>(fake.target, targetOpens));
    return fake;
}

} // namespace qkq::testing
