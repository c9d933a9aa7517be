#include "Cases.h"

#include "migration/catalogue/StandardCatalogue.h"

#include <Scripts.h>
#include <server/InitScript.h>
#include <server/Utf8.h>

#include <stdexcept>

namespace bench {
namespace {

const qkq::CopySpec &catalogueCopyInto(const QString &targetTable)
{
    for (const qkq::Category &category : qkq::standardCatalogue()) {
        for (const qkq::CopyStep &step : category.steps) {
            const auto *copy = std::get_if<qkq::Copy>(&step.action);
            if (copy && copy->spec.targetTable == targetTable)
                return copy->spec;
        }
    }
    throw std::logic_error("the catalogue has no copy into " + targetTable.toStdString());
}

void appendBatches(std::vector<std::u16string> &batches, const std::string &script)
{
    for (tdslite::server::ScriptBatch &batch :
         tdslite::server::splitBatches(tdslite::server::utf8ToUtf16(script)))
        batches.push_back(std::move(batch.text));
}

} // namespace

CopyCase detailCase(long long rows)
{
    using namespace tdslite::fixtures;
    CopyCase copy;
    copy.sourceDatabase = defaultSourceDatabase;
    copy.targetDatabase = defaultTargetDatabase;
    appendBatches(copy.setupBatches, schemaScript(copy.sourceDatabase, sourceTables()));
    appendBatches(copy.setupBatches, schemaScript(copy.targetDatabase, targetTables()));
    appendBatches(copy.setupBatches, seedScript(copy.sourceDatabase, rows));
    copy.spec = catalogueCopyInto(QStringLiteral("Park_InDataDetail"));
    // The catalogue's "where IsNull(CalcChargeInsert,0)=0"; a drift shows as differing row counts.
    copy.directFilter = "WHERE ifnull(CalcChargeInsert, 0) = 0";
    return copy;
}

} // namespace bench
