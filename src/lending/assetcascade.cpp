// The asset-identification cascade of the lending and repair windows.
#include "lending/assetcascade.h"

#include "lending/lendingshared.h"
#include "store/dataset.h"
#include "widgets/dialogs.h"

using recordlists::trimmedText;

// Links five drop-down lists so that each offers only register values that fit what was chosen
// before. The constructor gives each list a query and a handler; apart from the category's, the
// handlers go through narrowAndLoad, which checks the required texts, binds them as parameters and
// refills the list. The lists' own edit texts are the only state of the choice, so a change in one
// does not touch the others until they drop down.
AssetCascade::AssetCascade(Connection &db, QWidget *window, DropDownList *category,
    DropDownList *name, DropDownList *code, DropDownList *model, DropDownList *number)
    : QObject(window)
    , m_window(window)
    , m_category(category)
    , m_name(name)
    , m_code(code)
    , m_model(model)
    , m_number(number)
{
    auto dataset = [&](const char *objectName, const char *sql) {
        return recordlists::makeDataset(db, this, objectName, sql);
    };
    ADODS_lb = dataset("ADODS_lb", "select [固定资产类别] from [固定资产类别]");
    ADOQ_mc = dataset("ADOQ_mc", "select distinct([名称]) from [固定资产] where [类别]=:lb");
    ADOQ_dm = dataset("ADOQ_dm", "select [代码] from [固定资产] where [类别]=:lb and [名称]=:mc");
    ADOQ_xh = dataset("ADOQ_xh", "select [型号] from [固定资产] where [类别]=:lb and [名称]=:mc");
    ADOQ_gbbh = dataset("ADOQ_gbbh",
        "select [国标编号] from [固定资产] where [类别]=:lb and [名称]=:mc and [型号]=:xh");

    m_category->onDropDown = [this] { return categoryDropDown(); };
    m_name->onDropDown = [this] { return nameDropDown(); };
    m_code->onDropDown = [this] { return codeDropDown(); };
    m_model->onDropDown = [this] { return modelDropDown(); };
    m_number->onDropDown = [this] { return numberDropDown(); };
}

// The flags must match the query in `rows`: `byName` stands for :mc and `byModel` for :xh, while
// :lb is in each query passed here.
bool AssetCascade::narrowAndLoad(DropDownList *list, Dataset *rows, bool byName, bool byModel)
{
    // Checked in this order: category (always), then name, then model.
    const struct
    {
        bool needed;
        DropDownList *list;
        const char *message;
    } requirements[] = {
        { true, m_category, "请首先选择固定资产类别！" },
        { byName, m_name, "请首先选择固定资产名称！" },
        { byModel, m_model, "请首先选择固定资产型号！" },
    };
    // The first missing text ends the call before a parameter is set or a list touched, so one
    // warning appears at a time.
    for (const auto &r : requirements) {
        if (r.needed && trimmedText(r.list).isEmpty()) {
            Dialogs::warning(m_window, recordlists::messageTitle(), QString::fromUtf8(r.message));
            r.list->setFocus();
            return false;
        }
    }
    rows->setParam(QStringLiteral(":lb"), category());
    if (byName)
        rows->setParam(QStringLiteral(":mc"), name());
    if (byModel)
        rows->setParam(QStringLiteral(":xh"), model());
    recordlists::refill(list, rows);
    return true;
}

bool AssetCascade::categoryDropDown()
{
    recordlists::refill(m_category, ADODS_lb);
    return true;
}

bool AssetCascade::nameDropDown() { return narrowAndLoad(m_name, ADOQ_mc, false, false); }

bool AssetCascade::codeDropDown() { return narrowAndLoad(m_code, ADOQ_dm, true, false); }

bool AssetCascade::modelDropDown() { return narrowAndLoad(m_model, ADOQ_xh, true, false); }

// Needs category, name and model, but not the code, which narrows none of the lists.
bool AssetCascade::numberDropDown() { return narrowAndLoad(m_number, ADOQ_gbbh, true, true); }

// These getters supply the query parameters too, so stray spaces around a typed text do not spoil
// the match.
QString AssetCascade::category() const { return trimmedText(m_category); }
QString AssetCascade::name() const { return trimmedText(m_name); }
QString AssetCascade::code() const { return trimmedText(m_code); }
QString AssetCascade::model() const { return trimmedText(m_model); }
QString AssetCascade::number() const { return trimmedText(m_number); }

void AssetCascade::clearTexts()
{
    for (DropDownList *list : { m_category, m_name, m_code, m_model, m_number })
        list->setEditText(QString());
}
