// The asset-identification cascade: five linked drop-down lists naming an asset of the register.
#pragma once

#include <QObject>
#include <QString>

class Connection;
class Dataset;
class DropDownList;
class QWidget;

// Category, name, code, model and national standard number. Each list is refilled from the
// register every time it drops down, narrowed by the trimmed texts of the lists above it; a
// missing one is reported, the focus goes to it, and the dropped list keeps its items. The
// lists only offer values: typed text is taken as it is.
class AssetCascade : public QObject
{
    Q_OBJECT
public:
    AssetCascade(Connection &db, QWidget *window, DropDownList *category, DropDownList *name,
        DropDownList *code, DropDownList *model, DropDownList *number);

    // The drop-down handlers; false when a requirement was missing (the list stays shut).
    bool categoryDropDown();
    bool nameDropDown();
    bool codeDropDown();
    bool modelDropDown();
    bool numberDropDown();

    // The five trimmed texts, as a record stores them.
    QString category() const;
    QString name() const;
    QString code() const;
    QString model() const;
    QString number() const;
    // Empties the five texts; the items stay until the next drop-down.
    void clearTexts();

    DropDownList *categoryList() const { return m_category; }
    DropDownList *nameList() const { return m_name; }

    Dataset *ADODS_lb; // also fills the query area's category list
    Dataset *ADOQ_mc;
    Dataset *ADOQ_dm;
    Dataset *ADOQ_xh;
    Dataset *ADOQ_gbbh;

private:
    // A list is narrowed by the category and, as asked, the name and the model: each of those
    // must be filled (else it is reported and false returned), then `rows` with them as its
    // parameters refills the list.
    bool narrowAndLoad(DropDownList *list, Dataset *rows, bool byName, bool byModel);

    QWidget *m_window;
    DropDownList *m_category;
    DropDownList *m_name;
    DropDownList *m_code;
    DropDownList *m_model;
    DropDownList *m_number;
};
