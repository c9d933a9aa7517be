#include "BareClientScript.h"

namespace bench {

BareClientScript::BareClientScript(const std::filesystem::path &path)
    : file_(path, std::ios::binary)
{ }

int BareClientScript::connect(const std::string &odbcConnectionString)
{
    record('@' + odbcConnectionString);
    return connections_++;
}

void BareClientScript::send(int connection, const std::string &statement)
{
    record(std::to_string(connection) + ':' + statement);
}

void BareClientScript::record(const std::string &text)
{
    file_.write(text.data(), static_cast<std::streamsize>(text.size()));
    file_.put('\0');
    file_.flush();
}

} // namespace bench
