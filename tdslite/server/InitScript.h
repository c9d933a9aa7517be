#pragma once

// Start-up scripts: T-SQL files split into batches at lines holding only GO (any case, blanks
// around it allowed), run in order on one session opened on master, stopping at the first
// error above severity 10. Files are UTF-8 (a BOM is skipped) or UTF-16LE with its BOM.

#include <backend/Backend.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tdslite::server {

struct ScriptBatch
{
    std::u16string text;
    int firstLine = 1; // line of the file the batch starts on, counting from 1
};

std::vector<ScriptBatch> splitBatches(std::u16string_view script);

struct InitFailure
{
    std::string file;
    int line = 0; // line in the file: the batch's first line plus the message's line, less one
    ServerMessage message;
};

// Reads the file as text; throws std::runtime_error when it cannot.
std::u16string readScriptFile(const std::filesystem::path &file);

std::optional<InitFailure> runInitScript(Backend &backend, const std::filesystem::path &file);

// "FILE:LINE: Msg N, Level S, State T: text", in UTF-8 for the operator's terminal.
std::string describe(const InitFailure &failure);

} // namespace tdslite::server
