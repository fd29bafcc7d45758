/*
 * Tests the value type, the table-driven object and the factory, from single conversions up to
 * objects loaded from a real plug-in library. Sample serves both as the object under test and as
 * the emulator the factory hands out. The factory tests change a settings table between calls and
 * check which source answers, or that creation fails.
 */
#include "automation/DispatchObject.h"
#include "automation/ObjectFactory.h"

#include <QHash>
#include <gtest/gtest.h>

using automation::AutomationError;
using automation::AutomationObject;
using automation::DispatchObject;
using automation::ObjectFactory;
using automation::Variant;
using K = automation::Variant::Kind;

namespace {

// Covers the kinds of entry a table can hold: a by-reference argument, an omitted one, a readable
// and writable property, and one that can just be written.
class Sample : public DispatchObject {
public:
    Sample() {
        addMethod(QStringLiteral("Scale"), {K::DoubleRef, K::Int}, [](const QList<Variant>& a) {
            *a[0].doubleRef() *= a[1].toInt();
            return Variant(int32_t(0));
        });
        addMethod(QStringLiteral("Cancel"), {K::Missing},
                  [](const QList<Variant>&) { return Variant(int32_t(7)); });
        addProperty(
            QStringLiteral("Name"), [this] { return Variant(name); }, {K::Text},
            [this](const Variant& v) { name = v.toText(); });
        // The empty getter makes Flag write-only. It accepts two kinds, and toInt stores True as
        // -1.
        addProperty(QStringLiteral("Flag"), {}, {K::Bool, K::Int},
                    [this](const Variant& v) { flag = v.toInt(); });
    }
    QString name;
    int32_t flag = 0;
};

} // namespace

TEST(Variant, KindsValuesAndDescriptions) {
    int32_t i = 5;
    double d = 1.5;
    struct Case {
        Variant v;
        K kind;
        int32_t asInt;
        QString text;
    } cases[] = {
        {Variant(), K::Empty, 0, "empty"},
        {Variant::missing(), K::Missing, 0, "missing"},
        {Variant(int32_t(-3)), K::Int, -3, "int:-3"},
        {Variant(2.5), K::Double, 2, "double:2.5"}, // rounds half to even like the OS does
        {Variant("абв"), K::Text, 0, "text:абв"},
        {Variant(true), K::Bool, -1, "bool:true"},
        {Variant::byRef(&i), K::IntRef, 5, "int&:5"},
        {Variant::byRef(&d), K::DoubleRef, 2, "double&:1.5"},
    };
    // The by-reference cases read i and d through their pointers, so both variables have to keep
    // their values until the loop ends.
    for (const Case& c : cases) {
        EXPECT_EQ(c.v.kind(), c.kind) << c.text.toStdString();
        EXPECT_EQ(c.v.toInt(), c.asInt) << c.text.toStdString();
        EXPECT_EQ(c.v.describe(), c.text);
    }
}

TEST(DispatchObject, NamesIgnoreCaseAndByReferenceWritesBack) {
    Sample s;
    double d = 2.0;
    // The handler multiplies through the pointer, so the result, 2.0 * 3 = 6.0, arrives in d while
    // the call itself returns 0.
    EXPECT_EQ(s.call("sCALE", {Variant::byRef(&d), Variant(int32_t(3))}).toInt(), 0);
    EXPECT_DOUBLE_EQ(d, 6.0);
    s.setProperty("NAME", Variant("x"));
    EXPECT_EQ(s.property("name").toText(), "x");
    s.setProperty("flag", Variant(true));
    EXPECT_EQ(s.flag, -1);
    EXPECT_EQ(s.call("Cancel", {Variant::missing()}).toInt(), 7);
}

TEST(DispatchObject, RefusesUnknownNamesAndMismatchedArguments) {
    Sample s;
    double d = 1;
    // Catches just AutomationError; an exception of another type escapes and fails the test.
    auto throws = [](auto fn) {
        try {
            fn();
        } catch (const AutomationError&) {
            return true;
        }
        return false;
    };
    EXPECT_TRUE(throws([&] { s.call("Nope"); }));
    // A plain double is refused where a reference is expected, since the handler could not write
    // the result back.
    EXPECT_TRUE(throws([&] { s.call("Scale", {Variant(1.0), Variant(int32_t(1))}); }));
    EXPECT_TRUE(throws([&] { s.call("Scale", {Variant::byRef(&d)}); }));
    // Leaving the argument out is not the same as passing Variant::missing(): the list is empty,
    // but one entry is required.
    EXPECT_TRUE(throws([&] { s.call("Cancel"); }));
    EXPECT_TRUE(throws([&] { s.setProperty("Name", Variant(int32_t(1))); }));
    EXPECT_TRUE(throws([&] { s.property("Flag"); }));
    EXPECT_TRUE(throws([&] { s.property("Other"); }));
}

namespace {
struct Settings {
    QHash<QString, QString> values;
    // The reader looks values up at the time of the call, so entries set after setSettingsReader
    // still count. It holds a pointer to this object, which is why each test declares Settings
    // before the factory and so destroys it later.
    ObjectFactory::SettingsReader reader() {
        return [this](const QString& k) { return values.value(k); };
    }
};
} // namespace

TEST(ObjectFactory, EmulatorServesOnlyWhenEnabled) {
    Settings st;
    ObjectFactory f;
    f.setSettingsReader(st.reader());
    f.registerEmulator("My.Prog", [] { return std::make_unique<Sample>(); });
    // Registering an emulator is not enough: without the setting, even a known ProgID is refused.
    EXPECT_THROW(f.create("My.Prog"), AutomationError);
    st.values[ObjectFactory::emulatorsKey()] = "1";
    EXPECT_NE(f.create("my.prog"), nullptr);
    EXPECT_THROW(f.create("Other.Prog"), AutomationError);
}

TEST(ObjectFactory, ConfiguredPluginComesFirst) {
    Settings st;
    ObjectFactory f;
    f.setSettingsReader(st.reader());
    // The emulator is registered and enabled too, but Sample has neither Add nor Value, so the
    // calls below can succeed just with the plug-in's object.
    f.registerEmulator("Test.Counter", [] { return std::make_unique<Sample>(); });
    st.values[ObjectFactory::emulatorsKey()] = "1";
    st.values[ObjectFactory::pluginKey("Test.Counter")] = TEST_PLUGIN_PATH;
    std::unique_ptr<AutomationObject> obj = f.create("Test.Counter");
    // The first call takes the counter from 0 to 4 and writes 4 back to n. The second adds that 4,
    // so both end at 8, which also shows that the object keeps its state between calls.
    int32_t n = 4;
    obj->call("add", {Variant::byRef(&n)});
    obj->call("ADD", {Variant::byRef(&n)});
    EXPECT_EQ(n, 8);
    EXPECT_EQ(obj->property("Value").toInt(), 8);
}

TEST(ObjectFactory, PluginFailuresAreErrorsNotFallbacks) {
    Settings st;
    ObjectFactory f;
    f.setSettingsReader(st.reader());
    // This emulator could serve the ProgID, so an exception below proves that the factory did not
    // fall back to it.
    f.registerEmulator("Other.Prog", [] { return std::make_unique<Sample>(); });
    st.values[ObjectFactory::emulatorsKey()] = "1";
    // A plug-in that does not serve the ProgID, and one that cannot be loaded.
    st.values[ObjectFactory::pluginKey("Other.Prog")] = TEST_PLUGIN_PATH;
    EXPECT_THROW(f.create("Other.Prog"), AutomationError);
    // The new path replaces the old one for the same ProgID, so this time the failure comes from
    // loading the library.
    st.values[ObjectFactory::pluginKey("Other.Prog")] = "/nonexistent/libnothing.so";
    EXPECT_THROW(f.create("Other.Prog"), AutomationError);
}
