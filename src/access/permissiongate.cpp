// The permission gate over the per-operator permission table.
#include "access/permissiongate.h"

#include "store/dataset.h"
#include "store/schema.h"
#include "widgets/dialogs.h"

#include <QVariant>

namespace {

// Decides whether the current operator may use a named function and, when not, shows the reason.
// check() asks admits(), which lets the super user through, then looks for the operator's own row
// and last for the permission row of that operator and function. admits() leaves its finding in
// m_deleted, which check() reads straight afterwards to choose the message. The table below
// supplies names and refusal texts; the decision itself rests on the database rows.
struct GuardedFunction
{
    const char *name;
    const char *refusal;
};

// Function name and its refusal message, in button order.
constexpr GuardedFunction guardedFunctions[] = {
    { "资产增加", "对不起，你无权进行资产增加管理！" },
    { "资产变更", "对不起，你无权进行资产变更管理！" },
    { "资产清理", "对不起，你无权进行资产清理管理！" },
    { "资产借出", "对不起，你无权进行资产借出管理！" },
    { "资产归还", "对不起，你无权进行资产归还管理！" },
    { "资产维修", "对不起，你无权进行资产维修管理！" },
    { "资产查询", "对不起，你无权进行资产查询！" },
    { "资产折旧", "对不起，你无权进行资产折旧管理！" },
    { "资产类别", "对不起，你无权进行资产类别设置！" },
    { "使用部门", "对不起，你无权进行使用部门设置！" },
    { "存放地点", "对不起，你无权进行存放地点设置！" },
    { "增加方式", "对不起，你无权进行增加方式设置！" },
    { "保管人员", "对不起，你无权进行保管人员设置！" },
    { "操作权限", "对不起，你无权进行操作权限设置！" },
    { "数据备份", "对不起，你无权进行数据备份！" },
    { "数据恢复", "对不起，你无权进行数据恢复！" },
    { "数据压缩", "对不起，你无权进行数据压缩！" },
    { "数据清理", "对不起，你无权进行数据清理！" },
    { "操作日志", "对不起，你无权查看操作日志！" },
};

} // namespace

PermissionGate::PermissionGate(Connection &connection, std::function<QString()> currentOperator)
    : m_currentOperator(std::move(currentOperator))
    , m_czqx(std::make_unique<Dataset>(connection,
          QStringLiteral("select [操作权限] from [工作人员操作权限] where "
                         "[操作人员]=:czry and [系统功能名称]=:gnmc")))
{
    m_czqx->setObjectName(QStringLiteral("ADOQ_czqx"));
}

QString PermissionGate::deletedText()
{
    return QStringLiteral("对不起，您的操作人员账号已被删除，不能再使用本系统的功能。"
                          "请与系统管理员联系。");
}

// Defined here, where Dataset is a complete type; the header only declares it, and the unique_ptr
// members need the full type to delete it.
PermissionGate::~PermissionGate() = default;

bool PermissionGate::admits(const QString &functionName)
{
    // Calling an empty std::function would throw, so a gate without a source of names works with
    // an empty one.
    const QString who = m_currentOperator ? m_currentOperator() : QString();
    if (who == QString::fromUtf8(schema::superUser))
        return true;

    // Read at every check, so a change in the permission editor, made here or by another
    // clerk, counts at the next click. The dataset stays open until the next check.
    m_deleted = false;
    // Created at the first check that gets past the super user, on the connection m_czqx already
    // uses, then kept for later checks.
    if (!m_gzry) {
        m_gzry = std::make_unique<Dataset>(m_czqx->connection(),
            QStringLiteral("select [操作人员] from [工作人员] where [操作人员]=:czry"));
    }
    m_gzry->close();
    m_gzry->setParam(QStringLiteral(":czry"), who);
    m_gzry->open();
    m_deleted = m_gzry->eof();
    m_gzry->close();
    if (m_deleted)
        return false;
    m_czqx->close();
    m_czqx->setParam(QStringLiteral(":czry"), who);
    m_czqx->setParam(QStringLiteral(":gnmc"), functionName);
    m_czqx->open();
    // eof() comes first, so the value is read only when a row exists. An operator without a row
    // for this function is refused, just like one whose flag is false.
    return !m_czqx->eof() && m_czqx->value(QStringLiteral("操作权限")).toBool();
}

bool PermissionGate::check(const QString &functionName, QWidget *parent)
{
    if (admits(functionName))
        return true;
    Dialogs::error(parent, QStringLiteral("提示信息"),
        m_deleted ? deletedText() : refusalText(functionName));
    return false;
}

QStringList PermissionGate::functionNames()
{
    QStringList names;
    for (const auto &f : guardedFunctions)
        names << QString::fromUtf8(f.name);
    return names;
}

// The texts are stored whole because their wording varies: "操作日志" is refused with 查看, not 进行. A
// name outside the table, say "打印", gives "对不起，你无权进行打印！".
QString PermissionGate::refusalText(const QString &functionName)
{
    for (const auto &f : guardedFunctions) {
        if (functionName == QString::fromUtf8(f.name))
            return QString::fromUtf8(f.refusal);
    }
    // Not one of the guarded functions: the same form of words.
    return QStringLiteral("对不起，你无权进行%1！").arg(functionName);
}
