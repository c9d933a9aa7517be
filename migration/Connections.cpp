#include "Connections.h"

#include "ConnectionsPrivate.h"
#include "OdbcLink.h"

namespace qkq {

Connections::Connections(db::ClientSettings settings)
    : Connections(settings, std::make_unique<OdbcLink>(settings.loginTimeoutSeconds),
                  std::make_unique<OdbcLink>(settings.loginTimeoutSeconds))
{ }

Connections::Connections(db::ClientSettings settings, std::unique_ptr<DatabaseLink> source,
                         std::unique_ptr<DatabaseLink> target)
    : d_(new Private {std::move(settings), std::move(source), std::move(target)})
{ }

Connections::~Connections() = default;

void Connections::cancel()
{
    if (d_->cancelRequested.exchange(true))
        return;
    d_->source->cancel();
    d_->target->cancel();
}

void Connections::clearCancel()
{
    d_->cancelRequested = false;
}

} // namespace qkq
