#pragma once

#include "fb/FbConnection.h"
#include "fb/FbQuery.h"
#include "shell/UData.h"
#include "shell/ULog.h"
#include "shell/UTQFiles.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <functional>

// The data module's questions answered from the test, every one written down.
class ScriptedPrompts : public TFrmDataPrompts {
public:
    bool answerYes = false;
    // The answer to a Retry/Cancel question: Cancel while unset.
    std::function<bool()> retry;
    QStringList shown;  // kind and the first words of the caption or text
    QStringList errors; // whole texts of the errors
    QString lastQuestion;

    void ShowWarning(const QString& caption, const QString&) override {
        shown << QStringLiteral("warning:") + caption.section(QLatin1Char(' '), 0, 2);
    }
    // Whole warnings with details: caption, text and details.
    QList<QStringList> detailed;
    void ShowWarningDetails(const QString& caption, const QString& text,
                            const QString& details) override {
        detailed << QStringList{caption, text, details};
        TFrmDataPrompts::ShowWarningDetails(caption, text, details);
    }
    bool AskYesNo(const QString& caption, const QString& text) override {
        shown << QStringLiteral("ask:") + caption;
        lastQuestion = text;
        return answerYes;
    }
    void ShowError(const QString& text) override {
        shown << QStringLiteral("error:") + text.section(QLatin1Char(' '), 0, 2);
        errors << text;
    }
    bool AskRetryCancel(const QString& caption, const QString& text) override {
        shown << QStringLiteral("retry?:") + caption;
        lastQuestion = text;
        return retry && retry();
    }
};

inline QString sourceDbDir() {
    return QDir(QStringLiteral(BRINDOVA_SOURCE_DIR)).filePath(QStringLiteral("db"));
}

inline void useSettings(const FbConnectParams& p) {
    BasaSettings() = {p.path, p.user, p.password};
}

// The first value of a query, read in a transaction of its own (what others see committed).
inline qint64 countRows(FbConnection& c, const QString& sql) {
    FbTransaction tr(c);
    FbQuery q(c, tr, sql);
    return q.scalar().toInt64();
}

inline bool writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// The whole log of this run as written so far; empty when there is none.
inline QString logText() {
    QFile f(LogFileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
