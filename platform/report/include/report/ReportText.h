#pragma once

#include <QString>

namespace brindova::report {

// A text the engine or its windows show to the user, written in UTF-8 in the source. The
// program speaks one language, so nothing is translated.
inline QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace brindova::report
