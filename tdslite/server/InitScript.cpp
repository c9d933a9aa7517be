#include "InitScript.h"

#include "Utf8.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tdslite::server {

namespace {

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\f' || c == u'\v';
}

bool isGoLine(std::u16string_view line)
{
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin < end && isBlank(line[begin]))
        ++begin;
    while (end > begin && isBlank(line[end - 1]))
        --end;
    return end - begin == 2 && (line[begin] == u'g' || line[begin] == u'G')
        && (line[begin + 1] == u'o' || line[begin + 1] == u'O');
}

bool onlyBlank(std::u16string_view text)
{
    for (char16_t c : text)
        if (!isBlank(c) && c != u'\n')
            return false;
    return true;
}

// Collects the first error a batch reports; everything else is ignored at start-up.
class FirstErrorSink : public ResultSink
{
public:
    void message(const ServerMessage &message) override
    {
        if (message.severity > 10 && !error)
            error = message;
    }
    void beginResult(const std::vector<ColumnInfo> &) override { }
    void row(const std::vector<Value> &) override { }
    void statementDone(std::optional<std::uint64_t>, bool) override { }
    void databaseChanged(const std::u16string &, const std::u16string &) override { }
    void transactionChanged(TransactionEvent, std::uint64_t) override { }
    bool cancelRequested() override { return false; }

    std::optional<ServerMessage> error;
};

} // namespace

std::vector<ScriptBatch> splitBatches(std::u16string_view script)
{
    std::vector<ScriptBatch> batches;
    ScriptBatch current;
    int lineNumber = 1;
    std::size_t at = 0;
    while (at <= script.size()) {
        std::size_t end = script.find(u'\n', at);
        bool last = end == std::u16string_view::npos;
        std::u16string_view line = script.substr(at, last ? std::u16string_view::npos : end - at);
        if (isGoLine(line)) {
            if (!onlyBlank(current.text))
                batches.push_back(std::move(current));
            current = ScriptBatch {{}, lineNumber + 1};
        } else {
            current.text.append(line);
            if (!last)
                current.text += u'\n';
        }
        if (last)
            break;
        at = end + 1;
        ++lineNumber;
    }
    if (!onlyBlank(current.text))
        batches.push_back(std::move(current));
    return batches;
}

std::u16string readScriptFile(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF
        && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string text;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i])
                                          | (static_cast<unsigned char>(bytes[i + 1]) << 8));
        return text;
    }
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
        bytes.erase(0, 3);
    return utf8ToUtf16(bytes);
}

std::optional<InitFailure> runInitScript(Backend &backend, const std::filesystem::path &file)
{
    std::u16string script = readScriptFile(file);
    std::unique_ptr<Session> session;
    try {
        session = backend.openSession(u"master");
    } catch (const SqlError &e) {
        return InitFailure {file.string(), 0, e.message()};
    }
    for (const ScriptBatch &batch : splitBatches(script)) {
        FirstErrorSink sink;
        try {
            session->executeBatch(batch.text, sink);
        } catch (const SqlError &e) {
            sink.message(e.message());
        }
        if (sink.error)
            return InitFailure {file.string(), batch.firstLine + std::max(sink.error->line, 1) - 1,
                                *sink.error};
    }
    return std::nullopt;
}

std::string describe(const InitFailure &failure)
{
    return failure.file + ":" + std::to_string(failure.line) + ": Msg "
        + std::to_string(failure.message.number) + ", Level "
        + std::to_string(failure.message.severity) + ", State "
        + std::to_string(failure.message.state) + ": " + utf16ToUtf8(failure.message.text);
}

} // namespace tdslite::server
