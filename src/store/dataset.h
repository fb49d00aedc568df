// A result set of a fixed SELECT, cached in memory, with a cursor, a filter and batch editing.
#pragma once

#include "store/connection.h"
#include "store/podarray.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class FilterExpr;

// Opening runs the SELECT once and keeps all rows; filtering works on an index
// vector over the cached rows, so it never reads the database again.
class Dataset : public QObject
{
    Q_OBJECT
public:
    explicit Dataset(Connection &connection, const QString &sql = {}, QObject *parent = nullptr);
    ~Dataset() override;

    Connection &connection() const { return m_connection; }
    void setSql(const QString &sql);
    QString sql() const { return m_sql; }

    // Named parameters (":bh"); a null QVariant binds NULL. Kept across reopenings.
    void setParam(const QString &name, const QVariant &value);
    void clearParams();

    void open();
    void close();
    bool isOpen() const { return m_open; }
    void setActive(bool on) { on ? open() : close(); }
    // Close and open again, keeping parameters and filter.
    void reopen();

    // Opening in slices, for a read ahead in the event loop's idle time: beginOpen() starts
    // the read as open() would (rows another dataset shares are taken at once), and each
    // readSome() reads rows for about `budgetNs`. It returns true once the read is over: the
    // dataset is then open with every row, or, when the database changed while it read (a
    // write of this program or another's commit), closed with nothing kept. open() and
    // close() finish or drop a read under way; other uses of the dataset wait for its end.
    // A filter set beforehand is not used to narrow such a read.
    void beginOpen();
    bool readSome(qint64 budgetNs);
    bool reading() const { return m_pending != nullptr; }

    // Cursor over the visible rows (those passing the filter).
    bool eof() const;
    bool bof() const;
    void first();
    void last();
    void next();
    void prior();
    void moveBy(int distance);
    int recordCount() const { return int(m_visible.size()); }
    int recNo() const { return m_cursor; }      // 0-based; -1 when there is no row
    void setRecNo(int row);
    bool isEmpty() const { return m_visible.empty(); }

    // Values of the current row. A null cell gives an invalid QVariant; text gives
    // QString, integers qlonglong, floating numbers double, dates QDate, yes/no bool.
    QVariant value(const QString &column) const;
    // The value as text (FieldByName(...).AsString): "" for null, dates "yyyy-mm-dd",
    // numbers in their shortest form ("2.5", "10000").
    QString fieldText(const QString &column) const;

    // Access by visible row and column index, for grid models.
    QVariant valueAt(int row, int column) const;
    QString textAt(int row, int column) const;
    int columnCount() const { return int(m_rows->size()); }
    QStringList columnNames() const;
    QString columnName(int column) const { return m_rows->at(size_t(column)).name; }
    int columnIndex(const QString &name) const; // -1 when absent
    ColumnKind columnKind(int column) const;

    // Filter in the filter language; a text that does not parse, names an unknown
    // column or compares with a value of the wrong kind throws DataError, and the
    // dataset then shows no rows until a good filter is set or it is reopened.
    void setFilter(const QString &filter);
    QString filter() const { return m_filterText; }
    void setFiltered(bool on);
    bool filtered() const { return m_filtered; }

    // Batch mode: edits, appended rows and deletions are kept until updateBatch()
    // writes them to the one table of the SELECT by that table's primary key. An update
    // writes the columns edited and names the key and their values as read, a delete the
    // key and every value read; one that matches no row (another clerk changed or deleted
    // it) undoes the whole batch and throws ConflictError, with the rows read again.
    void setBatchMode(bool on) { m_batch = on; }
    bool batchMode() const { return m_batch; }
    void setValueAt(int row, int column, const QVariant &value);
    void setValue(const QString &column, const QVariant &value);
    void append();            // appends an empty row and makes it current
    void deleteRow();         // in batch mode: marks the current row deleted
    void updateBatch();       // throws DataError; pending changes stay when it fails
    bool hasPendingChanges() const;

    // Runs `write`, this program's own change of one row of the dataset's table, which
    // returns that row's key (keyColumn, a whole number); then brings only that row up to
    // date (added, changed or gone) when nothing else changed the file since the rows were
    // read, and reads all again otherwise. The rows are then what a fresh read gives, the
    // cursor on the first. A write that throws leaves the rows as the file has them.
    void writeAndRefresh(const QString &keyColumn, const std::function<qint64()> &write);

    // Deletes the current row from the table at once (outside batch mode). The delete names
    // the row's key and every value read, so a row another clerk changed or deleted meanwhile
    // is not deleted: ConflictError, with the rows read again.
    void deleteCurrent();

    // The cells of the row whose whole-number `keyColumn` is `key`, by column name, as read
    // (before edits); empty when no row read has that key.
    QHash<QString, QVariant> storedRow(const QString &keyColumn, const QVariant &key) const;

    // The table named after the first FROM of the SELECT.
    QString tableName() const;

    // Bytes held by the cached rows, for the memory benchmark.
    size_t cachedBytes() const;

signals:
    // The visible rows were replaced (open, close, filter, append, delete).
    void rowsReset();
    // The current row moved.
    void currentChanged(int row);
    // One visible row's values changed.
    void rowChanged(int row);

private:
    friend class FilterAccess;
    struct Column
    {
        QString name;
        ColumnKind kind = ColumnKind::Text;
        // Each kind keeps its cells in one of three forms. Integer/Boolean: the int64;
        // Real: the double's bits.
        PodArray<quint64> wide;
        // Text: where the cell starts in `arena`, its byte length (a varint) followed by
        // the UTF-8 bytes; Date: the julian day, a signed 32-bit number.
        PodArray<quint32> narrow;
        std::vector<QVariant> dynamic;
        std::vector<bool> nulls;
        PodArray<char> arena;

        size_t rows() const { return nulls.size(); }
        // A cell as fetchCell gives it: the number's bits, the julian day or the text's place.
        void push(quint64 cell, bool isNull, QVariant &&dynamicValue);
        void set(size_t row, quint64 cell, bool isNull, QVariant &&dynamicValue);
        void insertNull(size_t row);
        void erase(size_t row);
        void reserve(size_t rows, size_t arenaBytes);
        void shrink();
        size_t bytes() const;
        // Stores a text in the arena and gives its place. While the rows are read the arena
        // grows by doubling; afterwards by small steps, so that one changed row does not
        // double the arena of a long list.
        quint32 appendText(const char *text, size_t length, bool reading);
        std::string_view text(size_t row) const;
    };
    // Deleted: marked in batch mode, written by updateBatch. Removed: already gone
    // from the table (deleteCurrent) or an appended row deleted again.
    enum class RowState : unsigned char { Clean, Modified, Inserted, Deleted, Removed };

    // The cached rows, column by column, for reading. Changes go through writableCols(),
    // which first copies rows still shared: a read through it would copy for nothing.
    const std::vector<Column> &cols() const { return *m_rows; }
    std::vector<Column> &writableCols();
    // shareAs: the table under which the rows read are kept for other datasets, or empty.
    void finishOpen(const Connection::ReadMark &mark, const QString &shareAs);
    // The steps of an opening: rows another dataset already holds under the same mark taken
    // instead of a read (true when so), the statement prepared with the dataset's columns,
    // room made for the rows, and the rows read kept.
    bool shareCachedRows(const Connection::ReadMark &mark, const QString &table);
    std::unique_ptr<engine::Query> prepareRead(engine::Engine &db);
    void reserveRows(int columns);
    void finishRead(const Connection::ReadMark &mark, const QString &shareAs);
    // The read of beginOpen, between slices.
    struct PendingRead
    {
        std::unique_ptr<engine::Query> query;
        Connection::ReadMark mark;
        QString table;
    };
    std::unique_ptr<PendingRead> m_pending;
    void dropPending();
    QString cacheQuery() const;
    bool patchable() const;
    // One cell of the query's current row in the column's form; Q is the engine's own
    // query type, so that the read loop calls it without a virtual call.
    template <class Q>
    static quint64 fetchCell(Column &c, const Q &q, int column, bool reading, bool &isNull,
                             QVariant &dynamic);
    // Reads up to maxRows rows; true when the query has no more.
    template <class Q> bool readRows(Q &q, int columns, int maxRows);
    // Reads the rows of a prepared query, through the engine's own type: all of them, or up
    // to maxRows (true when there are no more).
    void readAll(engine::Query &q, int columns);
    bool readAll(engine::Query &q, int columns, int maxRows);
    template <class Q>
    void patchRow(const Q &q, int row, bool present, bool found);
    void eraseRow(int physicalRow);
    void releaseShared();
    void setCursor(int row);
    void applyFilter();
    void refilter();
    void clearRows();
    QVariant cell(int physicalRow, int column) const;
    void storeCell(int physicalRow, int column, const QVariant &value);
    QByteArray textBytes(int physicalRow, int column) const; // raw UTF-8 of a text cell
    bool cellIsNull(int physicalRow, int column) const;
    int physical(int visibleRow) const;
    void checkOpen() const;

    Connection &m_connection;
    QString m_sql;
    QHash<QString, QVariant> m_params;
    bool m_open = false;
    std::shared_ptr<std::vector<Column>> m_rows = std::make_shared<std::vector<Column>>();
    // The connection's mark when the rows were read; none when they may differ from the file.
    std::optional<Connection::ReadMark> m_mark;
    QHash<QString, int> m_columnIndex;
    int m_rowCount = 0;                    // physical rows
    int m_rowHint = 0;                     // rows of the last opening
    std::vector<size_t> m_arenaHints;      // text bytes per column of the last opening
    std::vector<RowState> m_states;        // per physical row, batch mode only
    QHash<int, QVariantList> m_originalRows; // every cell of edited rows before the edit
    std::vector<int> m_visible;
    int m_cursor = -1;
    bool m_atEnd = false;   // next() moved past the last row
    bool m_atStart = false; // prior() moved before the first row
    QString m_filterText;
    bool m_filtered = false;
    bool m_filterBroken = false;
    bool m_partial = false; // opened with the filter narrowing the rows read
    std::unique_ptr<FilterExpr> m_filterExpr;
    bool m_batch = false;
    QStringList m_keyColumns;
    std::vector<QVariantList> m_deletedRows; // every cell of rows marked deleted, as read
    QVariantList rowValues(int physicalRow) const;
    // The row as read: before its edits when it was edited.
    QVariantList storedValues(int physicalRow) const;
    // The key columns' condition and the stored values of `columns` (every column when
    // empty), for a write that must find the row as it was read.
    QString rowCondition(const QVariantList &stored, const std::vector<int> &columns,
                         QVariantList &values) const;
    void rememberKey(int physicalRow);
};
