// Personnel: widen two name columns on the target, then departments, duties, identity types,
// companies and people.

#include "Categories.h"
#include "ColumnFeeds.h"

namespace qkq::catalogue {

// Room for 100 characters in the two name columns. A target without the column skips its
// widening; the copy that names the column then reports the missing column itself.
static SchemaBatch widenNameColumns()
{
    const QList<ColumnWidening> widenings = {
        {QStringLiteral("Pub_Hr_Dept"), QStringLiteral("DeptName"), 100},
        {QStringLiteral("Pub_HR_User"), QStringLiteral("FstName"), 100},
    };
    SchemaBatch batch;
    batch.widenings = widenings;
    return batch;
}

QList<CopyStep> personnelSteps()
{
    return {
        {widenNameColumns(), QString()},
        copyStep(identityCopy("Pub_Hr_Dept", "Pub_Hr_Dept",
                              sameNamedExcept({"DeptId", "DeptName", "PDeptId", "Remark", "COperId",
                                               "CdateTime", "LMOperId", "LMDateTime"})),
                 QStringLiteral("部门资料导入完成...")),
        copyStep(identityCopy("Pub_HR_Duty", "Pub_HR_Duty",
                              sameNamedExcept({"DutyID", "DutyName", "Remark", "COperID",
                                               "CDateTime", "LMOperID", "LMDateTime"})),
                 QStringLiteral("岗位资料导入完成...")),
        copyStep(identityCopy("Pub_HR_IdentityType", "Pub_HR_IdentityType",
                              sameNamedExcept({"ITID", "ITName", "COperID", "CDateTime", "LMOperID",
                                               "LMDateTime"})),
                 QStringLiteral("证件类型导入完成...")),
        copyStep(
            identityCopy("Pub_ExamineCompany", "Pub_Hr_Company",
                         explicitFeeds({{"AutoID", "CompanyID"}, {"FullName", "CompanyName"}})),
            QStringLiteral("公司信息导入完成...")),
        // A person's company name column receives the company's id, which the company copy has
        // just made the AutoID of Pub_ExamineCompany.
        copyStep(
            identityCopy(
                "Pub_HR_User", "Pub_HR_User",
                sameNamedExcept(
                    {"AutoID",      "UserNo",       "DeptID",       "FstName",      "SndName",
                     "Gender",      "Birthday",     "IdentityType", "IdentityNo",   "DutyID",
                     "PostID",      "HomePhone",    "Mobile",       "HomeAddr",     "HomePCode",
                     "CompanyName", "OfficePhone",  "CompanyAddr",  "CompanyPCode", "Email",
                     "SosName",     "SOSAddr",      "BankID",       "Account",      "UserStatus",
                     "PSw",         "OperDateTime", "Remark",       "COperID",      "CDateTime",
                     "LMOperID",    "LMDateTime",   "RoomID",       "CarDot",       "Census"},
                    {
                        {"IdentityNo",
                         "case when IsNull(IdentityNo,'')='' then '1' else IdentityNo end"},
                        {"Mobile", "case when IsNull(Mobile,'')='' then '1' else Mobile end"},
                        {"CompanyName", "CompanyID"},
                        {"Census", "'1'"},
                    })),
            QStringLiteral("人事资料导入完成...")),
    };
}

} // namespace qkq::catalogue
