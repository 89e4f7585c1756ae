/*
 * Parses the dev server's command line into DevServerOptions. Options that control data updates
 * are taken out first by takeUpdateArguments. The rest must come as name and value pairs; faults
 * are written OPERATION:KIND:COUNT and spoiled tables TABLE:KIND:COUNT, and both are checked by
 * the parse functions here. The options are changed only when the whole command line is valid, and
 * usageText lists these forms followed by the updates' own usage.
 */
#include "DevServerOptions.h"

#include "ServerData.h"

namespace quorvel::devserver {

// Case and surrounding spaces are ignored, so " Slow " gives FaultKind::Slow. For an unknown word
// *kind is left untouched and false is returned.
bool parseFaultKind(const QString &text, FaultKind *kind)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("500"))
        *kind = FaultKind::Status500;
    else if (t == QLatin1String("404"))
        *kind = FaultKind::Status404;
    else if (t == QLatin1String("null"))
        *kind = FaultKind::NullBody;
    else if (t == QLatin1String("garbage"))
        *kind = FaultKind::Garbage;
    else if (t == QLatin1String("slow"))
        *kind = FaultKind::Slow;
    else if (t == QLatin1String("drop"))
        *kind = FaultKind::Drop;
    else if (t == QLatin1String("drip"))
        *kind = FaultKind::Drip;
    else if (t == QLatin1String("silent"))
        *kind = FaultKind::Silent;
    else
        return false;
    return true;
}

// Needs exactly three colon-separated parts, each trimmed: a non-empty operation, a fault kind,
// and a count of at least 1. "ABC: drop :2" gives operation "ABC", kind Drop and count 2. *rule is
// written only when all three parts are valid.
bool parseFaultRule(const QString &text, FaultRule *rule)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3 || parts.at(0).trimmed().isEmpty())
        return false;
    FaultRule r;
    r.operation = parts.at(0).trimmed();
    if (!parseFaultKind(parts.at(1), &r.kind))
        return false;
    bool ok = false;
    r.count = parts.at(2).trimmed().toInt(&ok);
    if (!ok || r.count < 1)
        return false;
    *rule = r;
    return true;
}

// Matches words the same way as parseFaultKind, for the ways a table update can be spoiled; the
// words are the ones in the --bad-table list of usageText.
bool parseTableFaultKind(const QString &text, TableFaultKind *kind)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("compac"))
        *kind = TableFaultKind::Compac;
    else if (t == QLatin1String("fieldclass"))
        *kind = TableFaultKind::FieldClass;
    else if (t == QLatin1String("kind"))
        *kind = TableFaultKind::Kind;
    else if (t == QLatin1String("structure"))
        *kind = TableFaultKind::Structure;
    else if (t == QLatin1String("long"))
        *kind = TableFaultKind::Long;
    else if (t == QLatin1String("wrongtable"))
        *kind = TableFaultKind::WrongTable;
    else if (t == QLatin1String("noindex"))
        *kind = TableFaultKind::NoIndex;
    else if (t == QLatin1String("extracolumn"))
        *kind = TableFaultKind::ExtraColumn;
    else if (t == QLatin1String("deep"))
        *kind = TableFaultKind::Deep;
    else if (t == QLatin1String("bomb"))
        *kind = TableFaultKind::Bomb;
    else
        return false;
    return true;
}

// The table part must name a table that serverTable knows, and the rule stores the name from that
// table's info rather than the text as typed. The kind and count follow the same rules as
// parseFaultRule; four parts such as "A:B:C:D" fail, as does a table with no info.
bool parseTableFaultRule(const QString &text, TableFaultRule *rule)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return false;
    const TableInfo *info = serverTable(parts.at(0).trimmed());
    if (!info)
        return false;
    TableFaultRule r;
    r.table = info->name;
    if (!parseTableFaultKind(parts.at(1), &r.kind))
        return false;
    bool ok = false;
    r.count = parts.at(2).trimmed().toInt(&ok);
    if (!ok || r.count < 1)
        return false;
    *rule = r;
    return true;
}

QString usageText()
{
    return QStringLiteral(
        "usage: quorvel-devserver [--port N] [--scale small|large] [--seed S]\n"
        "         [--status-step-seconds N] [--fail OPERATION:KIND:COUNT]...\n"
        "         [--change-percent P --change-after-seconds N] [--change-tables T1,T2]\n"
        "         [--exit-after-seconds N] [--token-lifetime-seconds N] [--slow-seconds N] [--drip-ms N]\n"
        "         [--directory-user U] [--directory-password P] [--api-user U] [--api-password P]\n"
        "         [--bad-table TABLE:KIND:COUNT]... [--bad-address COUNT]\n"
        "--fail KIND: 500, 404, null, garbage, slow, drop, drip (the answer one byte every --drip-ms),\n"
        "           silent (the request is never answered)\n"
        "--bad-table: the next COUNT table updates that include TABLE send it spoiled; KIND:\n"
        "  compac      its \"Compac\" does not unpack\n"
        "  fieldclass  a column has a field class outside the known list\n"
        "  kind        its first column that is not text is described as text\n"
        "  structure   its \"Structure\" is empty\n"
        "  long        its last row has a text one character longer than the column holds\n"
        "  wrongtable  the dataset inside names PEDIDO\n"
        "  noindex     the dataset has no \"Index\"\n"
        "  extracolumn the dataset has a column the request did not ask for\n"
        "  deep        a field name nested 200,000 arrays deep\n"
        "  bomb        \"Compac\" (about 250 KB) unpacks to 256 MiB\n"
        "--bad-address: the next COUNT address answers of the directory do not decode\n")
        + updateUsageText();
}

// Works on a copy and writes *options only at the end, so a failed parse leaves the caller's
// options as they were. Options that are not given keep the values passed in.
bool parseArguments(const QStringList &allArguments, DevServerOptions *options, QString *error)
{
    DevServerOptions o = *options;
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    QStringList arguments = allArguments;
    QString updateError;
    // Update options are removed from the list first, so the loop below sees only the remaining
    // arguments.
    if (!takeUpdateArguments(&arguments, &o.updates, &updateError))
        return fail(updateError);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString name = arguments.at(i);
        // A name given as the last argument has no value and fails. Values are not checked for
        // looking like options: in "--port --seed", "--seed" is taken as the port value and
        // rejected as a bad value.
        if (i + 1 >= arguments.size())
            return fail(QStringLiteral("%1: missing value").arg(name));
        const QString value = arguments.at(++i);
        // Accepts an integer within lo..hi inclusive and writes it only then. For example, --port
        // 70000 fails, while --port 0 asks for any free port.
        auto number = [&](int lo, int hi, int *out) {
            bool ok = false;
            const int n = value.toInt(&ok);
            if (!ok || n < lo || n > hi)
                return false;
            *out = n;
            return true;
        };
        bool ok = true;
        if (name == QLatin1String("--port")) {
            ok = number(0, 65535, &o.port);
        } else if (name == QLatin1String("--scale")) {
            ok = parseScaleName(value, &o.scale);
        } else if (name == QLatin1String("--seed")) {
            // Any value that toUInt accepts is taken as the seed.
            o.seed = value.toUInt(&ok);
        } else if (name == QLatin1String("--status-step-seconds")) {
            ok = number(0, 86400 * 365, &o.statusStepSeconds);
        } else if (name == QLatin1String("--fail")) {
            FaultRule rule;
            ok = parseFaultRule(value, &rule);
            if (ok)
                o.faults << rule;
        } else if (name == QLatin1String("--bad-table")) {
            TableFaultRule rule;
            ok = parseTableFaultRule(value, &rule);
            if (ok)
                o.tableFaults << rule;
        } else if (name == QLatin1String("--bad-address")) {
            ok = number(0, 1000000, &o.badAddressCount);
        } else if (name == QLatin1String("--change-percent")) {
            ok = number(0, 100, &o.changePercent);
        } else if (name == QLatin1String("--change-after-seconds")) {
            ok = number(0, 86400 * 365, &o.changeAfterSeconds);
        } else if (name == QLatin1String("--change-tables")) {
            // Names are upper-cased and empty items are skipped, so "clientes,,produtos" becomes
            // CLIENTES and PRODUTOS, and each must be a table that serverTable knows. A value made
            // only of commas leaves the list empty and still passes.
            o.changeTables = value.toUpper().split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString &t : o.changeTables)
                ok = ok && serverTable(t) != nullptr;
        } else if (name == QLatin1String("--exit-after-seconds")) {
            ok = number(0, 86400 * 365, &o.exitAfterSeconds);
        } else if (name == QLatin1String("--token-lifetime-seconds")) {
            ok = number(0, 86400 * 365, &o.tokenLifetimeSeconds);
        } else if (name == QLatin1String("--slow-seconds")) {
            ok = number(0, 3600, &o.slowSeconds);
        } else if (name == QLatin1String("--drip-ms")) {
            // The drip pause must be at least 1 ms.
            ok = number(1, 60000, &o.dripMs);
        } else if (name == QLatin1String("--directory-user")) {
            o.directoryUser = value;
        } else if (name == QLatin1String("--directory-password")) {
            o.directoryPassword = value;
        } else if (name == QLatin1String("--api-user")) {
            o.apiUser = value;
        } else if (name == QLatin1String("--api-password")) {
            o.apiPassword = value;
        } else {
            // An unknown name stops parsing at once.
            return fail(QStringLiteral("unknown option %1").arg(name));
        }
        // The error text names both the option and its value, e.g. --port: bad value "70000".
        if (!ok)
            return fail(QStringLiteral("%1: bad value \"%2\"").arg(name, value));
    }
    *options = o;
    return true;
}

} // namespace quorvel::devserver
