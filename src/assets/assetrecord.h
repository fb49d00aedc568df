// The nineteen fields of an asset record as texts, their save checks, numeric normalisation
// and stored values: one piece of code for the asset editor and the import of assets.
#pragma once

#include "store/errors.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <optional>

// The window the panel sits in decides its usage states, typing filters, the date that
// clearing puts into 入帐日期, the save-check messages and the department reaction.
enum class AssetEditorMode { Add, Change, Disposal };

namespace assetrecord {

// In the editor's order, which is also the order of the statements' parameters.
enum Field {
    Code, // 代码
    Name, // 名称
    Category, // 类别
    Model, // 型号
    Maker, // 生产厂家
    MadeOn, // 出厂日期
    StandardNumber, // 国标编号
    BookedOn, // 入帐日期
    ResidualRate, // 净残值率
    UsefulYears, // 预计使用年限
    Cost, // 原值
    NetValue, // 净值
    Quantity, // 数量
    Department, // 使用部门
    UsageState, // 使用情况
    Location, // 存放地点
    AcquisitionMethod, // 增加方式
    Custodian, // 保管人员
    Remark, // 备注
    FieldCount
};

// The editor's label of the field ("保管人员").
QString caption(Field field);
// The register's column of the field ("保管员").
QString columnName(Field field);
// The statements' parameter of the field ("bgy").
QString parameterName(Field field);
// The insert of a new asset with the nineteen parameters; 编号 is assigned by the database.
QString insertSql();
// The usage states an asset can be entered with: "使用中", "未使用", "不需要", "经营性租出".
QStringList addUsageStates();

// The fields as typed: text boxes and date boxes give their text, lists the text of their
// choice (empty when nothing is chosen).
struct Texts
{
    std::array<QString, FieldCount> values;
    QString &operator[](Field f) { return values[size_t(f)]; }
    const QString &operator[](Field f) const { return values[size_t(f)]; }
};

// A failed save check: its field and message.
struct Problem
{
    Field field;
    QString message;
};

// A number or date of one field that cannot be converted.
class FieldConversionError : public ConversionError
{
public:
    FieldConversionError(Field field, const QString &text)
        : ConversionError(text)
        , m_field(field)
    { }
    Field field() const { return m_field; }

private:
    Field m_field;
};

// The save checks in their order; the first failing one, or none. `mode` picks the add or
// the change window's messages. A 预计使用年限 that is no whole number throws
// FieldConversionError.
std::optional<Problem> saveCheck(const Texts &texts, AssetEditorMode mode);

// What a numeric box holds after the normalisation: "0" for an empty text or a lone "-",
// otherwise the text unchanged.
QString normalisedNumber(const QString &text);
// The fields the normalisation touches, in its order: 净残值率, 原值, 净值, 数量.
std::array<Field, 4> normalisedFields();
void normaliseNumbers(Texts &texts);

// The nineteen stored values as (parameter name, value) in field order. Texts trimmed, dates
// as dates or null when empty, 预计使用年限 a whole number, the four numbers rounded to cents
// when roundToCents is set. Throws FieldConversionError for a number or date that cannot be
// converted.
QList<QPair<QString, QVariant>> storedValues(const Texts &texts, bool roundToCents);

} // namespace assetrecord
