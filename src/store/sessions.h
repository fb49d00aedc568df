// Who else works on the register: the program's other sessions on a server.
#pragma once

#include <QList>
#include <QString>

class Connection;

namespace sessions {

struct Session
{
    QString operatorName; // empty before the login
    QString machine; // the client's host name or address
};

// The other sessions of this program on the register's server (from the server's activity
// view); always empty on the file, where the program cannot know. Throws DataError.
QList<Session> others(Connection &db);

// "张三（pc-01）、李四（192.168.1.7）".
QString describe(const QList<Session> &list);

} // namespace sessions
