// A plug-in for the factory tests: serves "Test.Counter", an object with one method that adds
// its by-reference argument to a counter and one property that reads the counter.
#include "automation/DispatchObject.h"
#include "automation/ObjectFactory.h"

namespace {
class Counter : public automation::DispatchObject {
public:
    Counter() {
        using K = automation::Variant::Kind;
        addMethod(QStringLiteral("Add"), {K::IntRef}, [this](const QList<automation::Variant>& a) {
            m_value += *a[0].intRef();
            *a[0].intRef() = m_value;
            return automation::Variant(int32_t(0));
        });
        addProperty(QStringLiteral("Value"), [this] { return automation::Variant(m_value); });
    }

private:
    int32_t m_value = 0;
};
} // namespace

extern "C" Q_DECL_EXPORT automation::AutomationObject*
brindova_automation_create(const char16_t* progId) {
    if (QString::fromUtf16(progId).compare(QLatin1String("Test.Counter"), Qt::CaseInsensitive))
        return nullptr;
    return new Counter();
}
