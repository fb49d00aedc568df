// The permission gate: whether the current operator may use one of the main window's functions.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class Connection;
class Dataset;
class QWidget;

class PermissionGate
{
public:
    PermissionGate(Connection &connection, std::function<QString()> currentOperator);
    ~PermissionGate();
    PermissionGate(const PermissionGate &) = delete;
    PermissionGate &operator=(const PermissionGate &) = delete;

    // True when the current operator may use the function. Otherwise the refusal
    // message has been shown already and the caller just stops. The super user passes
    // without reading the database. A data-access error is thrown (DataError).
    bool check(const QString &functionName, QWidget *parent = nullptr);
    // The same decision without showing anything (for callers without windows).
    bool admits(const QString &functionName);

    // The guarded function names: the eighteen of the main window's buttons in their order,
    // then the change log of the 系统维护 menu.
    static QStringList functionNames();
    // The message shown when the gate refuses the function.
    static QString refusalText(const QString &functionName);
    // The message shown instead when the operator no longer exists (deleted by another clerk).
    static QString deletedText();
    // Whether the last check refused because the operator no longer exists.
    bool operatorDeleted() const { return m_deleted; }

    // The operator the gate checks now.
    QString currentOperator() const { return m_currentOperator ? m_currentOperator() : QString(); }

    Dataset *ADOQ_czqx() const { return m_czqx.get(); }

private:
    std::function<QString()> m_currentOperator;
    std::unique_ptr<Dataset> m_czqx;
    std::unique_ptr<Dataset> m_gzry; // the operator himself, read at every check
    bool m_deleted = false;
};
