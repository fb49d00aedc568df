// A lock that lets only one clerk at a time run a job on the register (the depreciation run),
// across programs and machines: an advisory lock on the server, a lock file beside the file.
#pragma once

#include <QString>

class Connection;

class RunLock
{
public:
    // Tries to take the job's lock without waiting; held() tells whether it was taken.
    // Throws DataError when the engine cannot be asked.
    RunLock(Connection &db, const QString &job);
    ~RunLock();
    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;
    bool held() const { return m_held; }

private:
    Connection &m_db;
    qint64 m_key = 0;
    int m_fd = -1;
    bool m_server = false;
    bool m_held = false;
};
