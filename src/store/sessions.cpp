// The other sessions of the program, read from pg_stat_activity on a server.
#include "store/sessions.h"

#include "store/connection.h"
#include "store/dataset.h"

#include <QStringList>
#include <QUrl>

namespace sessions {

// Asks the server's activity view for the database's other connections and turns each fitting row
// into an operator and a machine, which describe joins into one line. On a database file it
// returns before any query is sent.
QList<Session> others(Connection &db)
{
    QList<Session> list;
    if (!db.onServer())
        return list;
    // The program names its sessions "gdzc" followed by the operator, percent-encoded.
    Dataset rows(db,
        QStringLiteral("select application_name as [程序], "
                       "coalesce(client_hostname, host(client_addr), '本机') as [机器] "
                       "from pg_stat_activity where datname = current_database() "
                       "and pid <> pg_backend_pid() and application_name like 'gdzc%' "
                       "order by backend_start"));
    rows.open();
    for (int r = 0; r < rows.recordCount(); ++r) {
        const QString app = rows.textAt(r, 0);
        // The like pattern also lets through longer words such as "gdzcx", so only the bare name
        // or one followed by a blank counts.
        if (app != QLatin1String("gdzc") && !app.startsWith(QLatin1String("gdzc ")))
            continue;
        // "gdzc " is five characters, so "gdzc %E5%BC%A0" gives 张; a bare "gdzc" gives an empty
        // name.
        list.append({ QUrl::fromPercentEncoding(app.mid(5).toLatin1()), rows.textAt(r, 1) });
    }
    rows.close();
    return list;
}

QString describe(const QList<Session> &list)
{
    QStringList parts;
    for (const Session &s : list)
        parts.append(
            QStringLiteral("%1（%2）")
                .arg(s.operatorName.isEmpty() ? QStringLiteral("尚未登录") : s.operatorName,
                    s.machine));
    return parts.join(QStringLiteral("、"));
}

} // namespace sessions
