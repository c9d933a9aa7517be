#pragma once

// The server address, the login and the two database names of the last run the operator
// confirmed, kept per user for the window's next start. Never the password, nor anything made
// from it: the store is a plain file or registry key that other programs of the user read.

#include "FieldDefaults.h"
#include "migration/plan/RunRequest.h"

class QSettings;
class TForm2;

namespace qkq::ui {

class RememberedFields
{
public:
    // `store` outlives this object; the window program's is the user's own, a test's a file.
    explicit RememberedFields(QSettings &store);

    // `defaults` with each remembered field in place of its default.
    FieldDefaults over(FieldDefaults defaults) const;

    // Keeps the fields of every run `window` starts from now on, the moment the operator confirms
    // it, so that a run which fails afterwards is remembered too. This object outlives `window`.
    void keepRunsConfirmedIn(const TForm2 &window);

    // A field the request left empty is forgotten: its default shows next time.
    void remember(const RunRequest &request);

private:
    QSettings &store_;
};

} // namespace qkq::ui
