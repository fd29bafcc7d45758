/*
 * Brings a live database to the structure a script describes. RunStructureUpgrade reads both
 * structures, has them compared, logs what is kept, stops on refusals and otherwise runs the
 * resulting statements one by one, reporting each stage to the view. Errors from any stage arrive
 * as exceptions at its single handler, which turns them into a log entry, a message to the view
 * and a false result.
 */
#include "shell/StructureUpgrade.h"

#include "fb/FbScript.h"
#include "fb/SchemaReader.h"
#include "shell/ErrorReport.h"
#include "shell/StringDictionary.h"
#include "shell/ULog.h"

#include <QRegularExpression>

namespace T = Dict::UpdateBasa;

bool AcceptUpgradeStatement(const QString& sql) {
    // The word boundary keeps longer words that merely begin with RECONNECT from matching; leading
    // white space and letter case make no difference.
    static const QRegularExpression reconnect(QStringLiteral("^\\s*RECONNECT\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    return !reconnect.match(sql).hasMatch();
}

QString UpgradeScriptText(const std::vector<QString>& statements) {
    // With ^ as the terminator, semicolons inside procedure and trigger bodies don't end a
    // statement early. The last line is itself closed by ^ because that is still the terminator in
    // force there, and it restores the semicolon.
    QString script = QStringLiteral("SET TERM ^ ;\n\n");
    for (const QString& s : statements)
        script += s + QStringLiteral("^\n\n");
    return script + QStringLiteral("SET TERM ; ^\n");
}

QString RefusalText(const SchemaRefusal& r) {
    using Reason = SchemaRefusal::Reason;
    // For an unsupported object the table field carries the object's name, and the old and new
    // types are not used.
    if (r.reason == Reason::Unsupported)
        return T::Unsupported.arg(r.table);
    // An empty column means the refusal concerns a domain or a whole table, so the texts with one
    // name fewer are used below.
    if (!r.column.isEmpty())
        return (r.reason == Reason::LosesData ? T::ColumnLosesData : T::ColumnNotInPlace)
            .arg(r.table, r.column, r.from, r.to);
    return (r.reason == Reason::LosesData ? T::ObjectLosesData : T::ObjectNotInPlace)
        .arg(r.table, r.from, r.to);
}

QString KeptText(const SchemaKept& k) {
    switch (k.kind) {
    case SchemaKept::Kind::Table:
        return T::KeptTable.arg(k.name);
    case SchemaKept::Kind::Column:
        return T::KeptColumn.arg(k.table, k.name);
    case SchemaKept::Kind::Generator:
        return T::KeptGenerator.arg(k.name);
    case SchemaKept::Kind::Domain:
        return T::KeptDomain.arg(k.name);
    case SchemaKept::Kind::Role:
        return T::KeptRole.arg(k.name);
    }
    return k.name;
}

namespace {

// The reference script's procedure that fills what its structure needs from the rows already
// stored (the tables of keys); it runs where the difference leaves room for it, before the
// foreign keys that check those rows are made.
const char* const kDataStep = "SP_UPGRADE_DATA";

// Returns the difference's statements with the data procedure's call put in at dataStepAt. With
// five statements and dataStepAt 3, the call runs fourth and the last two follow it. An empty
// difference stays empty, so an up-to-date database doesn't run the procedure, and neither does a
// script that lacks it.
std::vector<QString> withDataStep(const SchemaDifference& diff, const DbSchema& reference) {
    std::vector<QString> statements = diff.statements;
    const QString step = QString::fromLatin1(kDataStep);
    if (!statements.empty() && reference.procedures.count(step))
        statements.insert(statements.begin() + std::ptrdiff_t(diff.dataStepAt),
                          QStringLiteral("EXECUTE PROCEDURE ") + schemaName(step));
    return statements;
}

// Runs the statements in order and stops at the first that fails. Statements the view declines
// still count as done, so progress reaches the total either way.
void execute(FbTransaction& trans, const std::vector<QString>& statements,
             StructureUpgradeView& view) {
    const int total = int(statements.size());
    int done = 0;
    for (const QString& s : statements) {
        view.ProgressUpdate(total, done);
        if (view.StatementAdd(s)) {
            try {
                // The transaction may not be active when a statement's turn comes, so this is
                // checked before each one.
                trans.ensureActive();
                fbExecuteImmediate(trans, s);
                // Each structure change is committed before the next can build on it.
                trans.commitRetaining();
            } catch (const FbError& e) {
                // The view hears of the failing statement here, and the rethrow then takes the
                // error to RunStructureUpgrade, which reports the whole upgrade as failed.
                view.ErrorMessage(T::StatementError + QStringLiteral("\n\r") + e.text());
                throw;
            }
        }
        ++done;
    }
    view.ProgressUpdate(total, total);
}

} // namespace

bool RunStructureUpgrade(FbConnection& conn, FbTransaction& trans, const QString& scriptPath,
                         StructureUpgradeView& view) {
    const auto progress = [&view](int maximum, int position) {
        view.ProgressUpdate(maximum, position);
    };
    try {
        view.SetInfo(T::LoadingScript);
        const DbSchema reference = SchemaReader::readScript(scriptPath, progress);

        view.SetInfo(T::LoadingBase);
        SchemaReader reader(conn);
        reader.progress = progress;
        const DbSchema live = reader.read();

        view.SetInfo(T::Comparing);
        const SchemaDifference diff = SchemaDiff(live, reference, progress);
        for (const SchemaKept& k : diff.kept)
            WriteLogKind(QLatin1Char('I'), KeptText(k));
        // All refusals are gathered into one message, a line each, so the user sees every obstacle
        // at once. Throwing here, ahead of execute, is what leaves the database untouched.
        if (!diff.refused.empty()) {
            QStringList lines;
            for (const SchemaRefusal& r : diff.refused)
                lines << RefusalText(r);
            throw FbError(lines.join(QLatin1Char('\n')));
        }

        view.SetInfo(T::Executing);
        // The data step is added before the script text is built, so the logged and displayed
        // script matches what is run. With no statements nothing is logged or loaded, and the run
        // still ends as done.
        const std::vector<QString> statements = withDataStep(diff, reference);
        if (!statements.empty()) {
            const QString script = UpgradeScriptText(statements);
            WriteLogKind(QLatin1Char('I'), T::LogScript + QStringLiteral("\r\n") + script);
            view.LoadScript(script);
        }
        execute(trans, statements, view);
        view.SetInfo(T::Done);
        return true;
    } catch (const std::exception& e) {
        view.SetInfo(T::Failed);
        const QString text = T::Failed + QStringLiteral("\n\r") + ErrorClassName(e) +
                             QLatin1Char(' ') + T::WithMessage + QLatin1Char(' ') + ErrorText(e);
        WriteLogKind(QLatin1Char('E'), text);
        view.ShowFailure(text);
        return false;
    }
}
