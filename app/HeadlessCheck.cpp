#include "HeadlessCheck.h"

#include "Headless.h"
#include "migration/preflight/Preflight.h"

namespace qkq::app {

int printCheck(Operator &op, Connections &connections, const Catalogue &catalogue, Console &console)
{
    const CheckResult result = checkOnly(op, connections, catalogue);
    if (result.connectFailed)
        return exitStatusFor(*result.connectFailed);
    console.writeLine(checkReportText(result.report.findings));
    return hasErrors(result.report.findings) ? ExitCopyFailed : ExitFinished;
}

int printSql(Operator &op, Connections &connections, const Catalogue &catalogue, Console &console)
{
    const Preview preview = previewRun(op, connections, catalogue);
    if (preview.connectFailed)
        return exitStatusFor(*preview.connectFailed);
    if (!preview.failure.isEmpty()) {
        console.writeError(QStringLiteral("出错:") + preview.failure + u'\n');
        return ExitCopyFailed;
    }
    console.writeLine(preview.text);
    return ExitFinished;
}

} // namespace qkq::app
