/*
 * Wires the shared fiscal register object to this program's settings, log, message boxes and
 * object factory. One settings reader serves the factory, the register layer and the emulator
 * credentials, so all three resolve a key the same way. Emulators are registered with the factory
 * before the factory is handed to the layer.
 */
#include "devices/FiscalSetup.h"

#include "devices/SharedKKM.h"
#include "fiscalemu/FiscalEmulators.h"
#include "registry/SettingsStore.h"
#include "shell/UConsts.h"
#include "shell/ULog.h"
#include "shell/UTQFiles.h"

#include <QDir>
#include <QMessageBox>
#include <QPointer>

namespace {

// A settings key "Group/Sub/Name" is read from the group "Group/Sub"; device passwords may be
// stored protected.
QString readSetting(const QString& key) {
    // Splits at the last slash: "A/B/C" gives group "A/B" and name "C". Without a slash the index
    // is -1, so the group is empty and the name is the whole key.
    const qsizetype slash = key.lastIndexOf(u'/');
    const QString group = slash < 0 ? QString() : key.left(slash);
    const QString name = key.mid(slash + 1);
    if (SettingsStore::isProtected(group, name)) {
        const std::optional<QString> value = SettingsStore::readProtected(group, name);
        if (!value) // the key file is gone or another user's: say so rather than fall back quietly
            WriteLogKind(QLatin1Char('E'),
                         QStringLiteral("Не удалось прочитать защищенную настройку %1").arg(key));
        // An unreadable value looks like an unset one to callers, so pick() below then yields its
        // default.
        return value.value_or(QString());
    }
    return SettingsStore::readString(group, name, QString());
}

class BoxMessages : public KKMMessageHandler {
public:
    explicit BoxMessages(QWidget* parent) : m_parent(parent) {}
    void showMessage(const QString& text) override {
        QMessageBox::warning(m_parent, QStringLiteral("ККМ"), text);
    }

private:
    // QPointer turns null when the widget is destroyed, so a later box opens without a parent.
    QPointer<QWidget> m_parent;
};

} // namespace

void InstallFiscalLayer(QWidget* messageParent) {
    // Static because the layer is given its address, which must stay valid after this function
    // returns.
    static automation::ObjectFactory factory;
    static BoxMessages* messages = nullptr;
    delete messages;
    messages = new BoxMessages(messageParent);

    factory.setSettingsReader(readSetting);
    fiscalemu::EmulatorCredentials credentials;
    const auto pick = [](const QString& key, const QString& dflt) {
        const QString v = readSetting(key);
        return v.isEmpty() ? dflt : v;
    };
    // Credentials are read once per call; a setting changed later is not seen in this copy.
    credentials.sparkAccessKey =
        pick(FiscalRegisterLayer::sparkAccessKeySetting(),
             QString::fromLatin1(FiscalRegisterLayer::kDefaultSparkAccessKey));
    credentials.atolXPassword =
        pick(FiscalRegisterLayer::atolPasswordXSetting(),
             QString::fromLatin1(FiscalRegisterLayer::kDefaultAtolPassword));
    credentials.atolZPassword =
        pick(FiscalRegisterLayer::atolPasswordZSetting(),
             QString::fromLatin1(FiscalRegisterLayer::kDefaultAtolPassword));
    const QString tapes = GetCompanyDir() + QStringLiteral("KKM");
    QDir().mkpath(tapes);
    fiscalemu::registerFiscalEmulators(factory, tapes, credentials);

    FiscalRegisterLayer& kkm = SharedKKM();
    kkm.setObjectFactory(&factory);
    kkm.setSettingsReader(readSetting);
    kkm.setMessageHandler(messages);
    // A null kind marks a line logged without a kind letter.
    kkm.setLogSink([](QChar kind, const QString& text) {
        if (kind.isNull())
            WriteLog(text);
        else
            WriteLogKind(kind, text);
    });
    SetFiscalKassaHook([](int idKassa) { SharedKKM().setWorkstationDesk(idKassa); });
}
