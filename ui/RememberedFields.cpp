#include "RememberedFields.h"

#include "MainForm.h"

#include <QSettings>

#include <utility>

namespace qkq::ui {

namespace {

// Each remembered field's key in the store and its places in the defaults and in a request.
struct RememberedField
{
    const char *key;
    QString FieldDefaults::*shown;
    QString RunRequest::*confirmed;
};

constexpr RememberedField rememberedFields[] = {
    {"LastRun/Server", &FieldDefaults::sqlAddress, &RunRequest::sqlAddress},
    {"LastRun/Login", &FieldDefaults::userNo, &RunRequest::userNo},
    {"LastRun/SourceDatabase", &FieldDefaults::csDbName, &RunRequest::csDbName},
    {"LastRun/TargetDatabase", &FieldDefaults::bsDbName, &RunRequest::bsDbName},
};

} // namespace

RememberedFields::RememberedFields(QSettings &store) : store_(store) { }

FieldDefaults RememberedFields::over(FieldDefaults defaults) const
{
    for (const RememberedField &field : rememberedFields) {
        const QString remembered = store_.value(QLatin1String(field.key)).toString();
        if (!remembered.isEmpty())
            defaults.*field.shown = remembered;
    }
    return defaults;
}

void RememberedFields::keepRunsConfirmedIn(const TForm2 &window)
{
    QObject::connect(&window, &TForm2::runConfirmed, &window,
                     [this](const RunRequest &request) { remember(request); });
}

void RememberedFields::remember(const RunRequest &request)
{
    for (const RememberedField &field : rememberedFields) {
        const QString &confirmed = request.*field.confirmed;
        if (confirmed.isEmpty())
            store_.remove(QLatin1String(field.key));
        else
            store_.setValue(QLatin1String(field.key), confirmed);
    }
    // The run may yet end the program abruptly; what was confirmed is on disk now.
    store_.sync();
}

} // namespace qkq::ui
