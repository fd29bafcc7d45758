#include "base/NumericLocale.h"

#include <clocale>

void useLocaleFreeNumbers() {
    std::setlocale(LC_NUMERIC, "C");
}

CNumbersOnThisThread::CNumbersOnThisThread() {
    // A copy of the thread's current locale with the numbers of "C"; should the copy fail (no
    // memory), the "C" locale as a whole.
    const locale_t base = duplocale(uselocale(nullptr));
    m_locale = base ? newlocale(LC_NUMERIC_MASK, "C", base) : nullptr;
    if (!m_locale) {
        if (base)
            freelocale(base);
        m_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    }
    if (m_locale)
        m_previous = uselocale(m_locale);
}

CNumbersOnThisThread::~CNumbersOnThisThread() {
    if (!m_locale)
        return;
    uselocale(m_previous);
    freelocale(m_locale);
}
