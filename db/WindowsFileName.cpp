#include "WindowsFileName.h"

namespace qkq::db {

QString windowsFileName(QString text)
{
    for (QChar &c : text) {
        if (c.unicode() < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c))
            c = u'_';
    }
    return text;
}

} // namespace qkq::db
