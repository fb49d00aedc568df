// Demo data: a register of realistic assets with their lookup lists, custodians,
// lending and repair records, generated from a seed.
#include "demodata.h"

#include "store/connection.h"
#include "store/dataset.h"
#include "store/money.h"
#include "store/schema.h"
#include "store/settings.h"
#include "store/statement.h"

#include <QDate>
#include <QDir>
#include <QRandomGenerator>
#include <QStringList>

namespace demodata {

namespace {

// One asset category with the values its assets are drawn from. fill takes name, maker, price and
// service life of an asset from the same entry, so a forklift never gets an office chair's price.
struct Kind
{
    // UTF-8 bytes, so each use goes through QString::fromUtf8 before it reaches a statement.
    const char *category;
    QStringList names;
    QStringList makers;
    int life;
    // Bounds for the original value: fill adds a random fraction of the difference to minPrice, so
    // minPrice must not exceed maxPrice.
    double minPrice, maxPrice;
};

// Each entry is equally likely to be drawn, so buildings make up about a sixth of the assets. fill
// also writes the category lookup list from here, so a new entry needs no second edit, but it
// changes what every seed produces.
QList<Kind> kinds()
{
    return {
        { "电子设备", { "台式电脑", "笔记本电脑", "激光打印机", "复印机", "投影仪", "扫描仪", "电子白板", "服务器", "交换机", "路由器" },
          { "联想集团", "华为技术有限公司", "惠普中国", "佳能（中国）", "戴尔中国", "浪潮电子" }, 5, 2000, 60000 },
        { "办公家具", { "办公桌", "会议桌", "文件柜", "办公椅", "沙发", "书架", "保险柜" },
          { "美时家具", "震旦家具", "圣奥集团", "科润家具" }, 10, 300, 12000 },
        { "交通运输设备", { "小型客车", "商务车", "货车", "电动车", "叉车" },
          { "上汽大众", "一汽丰田", "比亚迪汽车", "江淮汽车", "杭叉集团" }, 8, 50000, 400000 },
        { "专用设备", { "数控车床", "空气压缩机", "配电柜", "发电机组", "检测仪", "电焊机", "离心机" },
          { "沈阳机床", "上海电气", "正泰电器", "中联重科" }, 12, 8000, 900000 },
        { "通用设备", { "空调", "电冰箱", "饮水机", "电视机", "监控摄像机", "电梯" },
          { "格力电器", "美的集团", "海尔集团", "海信集团", "海康威视" }, 8, 800, 300000 },
        { "房屋及建筑物", { "办公楼", "仓库", "车库", "门卫室" },
          { "本单位自建", "市建筑工程公司" }, 40, 300000, 9000000 },
    };
}

// Departments, locations and methods are both inserted as lookup lists and drawn from for the
// assets, so an asset's value is found in its list. Departments are also the keys under which fill
// keeps the custodians.
const QStringList departments = { "财务处", "办公室", "人事处", "后勤处", "技术部", "销售部", "生产车间", "仓储部", "信息中心", "质检科" };
const QStringList locations = { "一号楼101室", "一号楼203室", "二号楼305室", "综合楼大厅", "三号仓库", "车库", "机房", "会议中心", "档案室", "实验楼" };
const QStringList methods = { "购入", "自建", "调入", "捐赠", "融资租入", "盘盈" };
// The repeated entry is a weight: four of the seven places hold it, so about 57% of the assets not
// disposed of get it. Removing the duplicates would flatten the spread.
const QStringList usages = { "使用中", "使用中", "使用中", "使用中", "未使用", "不需要", "经营性租出" };
// Used in place of a usage for disposed assets, whose net value is then zero.
const QStringList disposals = { "出售", "盘亏", "报废", "清理残值" };
const QStringList surnames = { "王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴", "徐", "孙", "胡", "朱", "高", "林", "何", "郭", "马", "罗" };
const QStringList givenNames = { "伟", "芳", "娜", "敏", "静", "强", "磊", "军", "洋", "勇", "艳", "杰", "涛", "明", "超", "秀英", "建华", "志强", "丽娟", "海燕" };
const QStringList models = { "A100", "B-200", "X3", "Pro 14", "M2024", "LJ-1020", "DS-2CD", "KFR-35GW", "ZK-8", "T480" };
const QStringList faults = { "无法开机", "异响", "显示异常", "漏水", "电源损坏", "零件磨损", "线路老化" };
const QStringList parts = { "电源模块", "主板", "硬盘", "压缩机", "轴承", "显示屏", "电机" };

} // namespace

// Writes in dependency order: lookup lists, custodians, assets, random lending and repair records,
// this month's records, then the organisation's details. One generator feeds every draw, so
// adding, dropping or moving a draw changes all data after it for the same seed. Dates count back
// from the day of the run, so a seed repeats them only on the same day.
void fill(Connection &db, int assets, unsigned seed)
{
    QRandomGenerator rng(seed);
    // The list must not be empty, as there would be no element to return. Each call advances the
    // generator, even when the value drawn is a repeat.
    const auto pick = [&](const QStringList &l) { return l.at(int(rng.bounded(quint32(l.size())))); };
    const QList<Kind> ks = kinds();

    // The demo register's rows are recorded in its change log as the demo data's own.
    db.setLogContext(QStringLiteral("演示数据"), QStringLiteral("演示数据"));
    // Begun outside the try, so the rollback below runs only for failures after a transaction was
    // started.
    db.beginTransaction();
    try {
        Statement lookup(db);
        for (const Kind &k : ks) {
            lookup.setSql(QStringLiteral("insert into [固定资产类别] ([固定资产类别]) values (:v)"));
            lookup.setParam("v", QString::fromUtf8(k.category));
            lookup.execSQL();
        }
        for (const QString &d : departments) {
            lookup.setSql(QStringLiteral("insert into [使用部门] ([使用部门]) values (:v)"));
            lookup.setParam("v", d);
            lookup.execSQL();
        }
        for (const QString &l : locations) {
            lookup.setSql(QStringLiteral("insert into [存放地点] ([存放地点名称]) values (:v)"));
            lookup.setParam("v", l);
            lookup.execSQL();
        }
        for (const QString &m : methods) {
            lookup.setSql(QStringLiteral("insert into [增加方式] ([增加方式]) values (:v)"));
            lookup.setParam("v", m);
            lookup.execSQL();
        }
        // Three custodians per department.
        QHash<QString, QStringList> custodians;
        Statement custodian(db, QStringLiteral("insert into [保管人员] ([保管员],[使用部门]) values (:bgy,:sybm)"));
        for (const QString &d : departments) {
            // Names are drawn independently, so the same one can turn up twice, within a
            // department or across several.
            for (int i = 0; i < 3; ++i) {
                const QString name = pick(surnames) + pick(givenNames);
                // Kept in memory as well as in the table, so that each asset below can draw its
                // custodian from its own department.
                custodians[d].append(name);
                custodian.setParam("bgy", name);
                custodian.setParam("sybm", d);
                custodian.execSQL();
            }
        }

        Statement add(db, QStringLiteral(
                "insert into [固定资产] ([代码],[名称],[类别],[型号],[生产厂家],[出厂日期],[国标编号],"
                "[入帐日期],[净残值率],[预计使用年限],[原值],[净值],[数量],[使用部门],[使用情况],"
                "[存放地点],[增加方式],[保管员],[备注]) values (:dm,:mc,:lb,:xh,:sccj,:ccrq,:gbbh,"
                ":rzrq,:jczl,:synx,:yz,:jz,:sl,:sybm,:sysq,:cfdd,:zjfs,:bgy,:bz)"));
        const QDate today = QDate::currentDate();
        for (int i = 0; i < assets; ++i) {
            const Kind &k = ks.at(int(rng.bounded(quint32(ks.size()))));
            const QString dept = pick(departments);
            // bounded(3650) gives 0 to 3649, so booking dates run from today back over roughly ten
            // years and never lie in the future.
            const QDate booked = today.addDays(-qint64(rng.bounded(3650u)));
            const double price = roundCents(k.minPrice + rng.generateDouble() * (k.maxPrice - k.minPrice));
            // Six values of a hundred, 0 to 5, mark an asset as disposed. The flag decides both
            // net value and usage below, which must agree.
            const bool disposed = rng.bounded(100u) < 6;
            // Codes are numbered from 1 and padded to six digits: i = 0 gives ZC000001, i = 41
            // gives ZC000042. The random lending and repair records build codes by the same
            // pattern, so the two must change together.
            add.setParam("dm", QStringLiteral("ZC%1").arg(i + 1, 6, 10, QLatin1Char('0')));
            add.setParam("mc", pick(k.names));
            add.setParam("lb", QString::fromUtf8(k.category));
            add.setParam("xh", pick(models));
            add.setParam("sccj", pick(k.makers));
            // About one asset in ten has no production date. The others were produced 0 to 199
            // days before booking, never after it.
            add.setParam("ccrq", rng.bounded(10u) == 0 ? QVariant() : QVariant(booked.addDays(-qint64(rng.bounded(200u)))));
            add.setParam("gbbh", QStringLiteral("GB%1").arg(rng.bounded(100000u), 5, 10, QLatin1Char('0')));
            add.setParam("rzrq", booked);
            add.setParam("jczl", 0.05);
            add.setParam("synx", k.life);
            add.setParam("yz", price);
            add.setParam("jz", disposed ? 0.0 : price);
            // Nine in ten assets have quantity 1; the rest get 1 plus 0 to 8, so at most 9.
            add.setParam("sl", double(1 + (rng.bounded(10u) == 0 ? rng.bounded(9u) : 0)));
            add.setParam("sybm", dept);
            add.setParam("sysq", disposed ? pick(disposals) : pick(usages));
            add.setParam("cfdd", pick(locations));
            add.setParam("zjfs", pick(methods));
            // dept must be a key of custodians, or value() returns an empty list and pick has
            // nothing to draw.
            add.setParam("bgy", pick(custodians.value(dept)));
            add.setParam("bz", rng.bounded(5u) == 0 ? QStringLiteral("年度盘点已核对") : QString());
            add.execSQL();
            // Keeps a transaction from growing with the register. With 12000 assets, commits fall
            // after 5000 and 10000, and the last 2000 wait for the final commit. A new transaction
            // starts at once, as the records below need one too.
            if ((i + 1) % 5000 == 0) {
                db.commit();
                db.beginTransaction();
            }
        }

        // Lending and repair records for a small share of the assets.
        Statement lend(db, QStringLiteral(
                "insert into [固定资产借出] ([类别],[代码],[名称],[型号],[国标编号],[借用日期],[借用部门],"
                "[借用人],[数量],[归还日期],[注销人]) values (:lb,:dm,:mc,:xh,:gbbh,:jyrq,:jybm,:jyr,:sl,:ghrq,:zxr)"));
        Statement repair(db, QStringLiteral(
                "insert into [固定资产维修] ([类别],[代码],[名称],[型号],[国标编号],[送修日期],[配件名称],"
                "[数量],[单价],[金额],[故障原因],[维修日期],[维修状况]) values (:lb,:dm,:mc,:xh,:gbbh,"
                ":sxrq,:pjmc,:sl,:dj,:je,:gzyy,:wxrq,:wxzk)"));
        // The asset columns both records start with; names and models drawn afresh for each.
        auto identify = [&](Statement &st, const Kind &k, const QString &code) {
            // Works for either statement because both use the same names for these five
            // parameters.
            st.setParam("lb", QString::fromUtf8(k.category));
            st.setParam("dm", code);
            st.setParam("mc", pick(k.names));
            st.setParam("xh", pick(models));
            st.setParam("gbbh", QString());
        };
        // A lending from `when`, returned on `returnedOn` unless that is null; written at once.
        auto lendOut = [&](const QDate &when, const QDate &returnedOn) {
            // Sets only the lending's own columns; the caller must already have set the five
            // identifying ones on lend.
            lend.setParam("jyrq", when);
            lend.setParam("jybm", pick(departments));
            lend.setParam("jyr", pick(surnames) + pick(givenNames));
            lend.setParam("sl", 1.0);
            lend.setParam("ghrq", returnedOn.isValid() ? QVariant(returnedOn) : QVariant());
            // Set together with the return date: a returned lending has both a date and a person,
            // an open one neither.
            lend.setParam(
                "zxr", returnedOn.isValid() ? pick(surnames) + pick(givenNames) : QString());
            lend.execSQL();
        };
        // One event per fifty assets, each giving one lending and one repair: 1000 assets give 20,
        // and fewer than 50 still give one.
        const int events = std::max(1, assets / 50);
        for (int i = 0; i < events; ++i) {
            const Kind &k = ks.at(int(rng.bounded(quint32(ks.size()))));
            // The inner max keeps the bound above zero when assets is 0. The kind is drawn
            // separately from the code, so category and name need not match the asset that bears
            // the code.
            const QString code = QStringLiteral("ZC%1").arg(int(rng.bounded(quint32(std::max(1, assets)))) + 1, 6, 10, QLatin1Char('0'));
            const QDate when = today.addDays(-qint64(rng.bounded(700u)));
            const bool returned = rng.bounded(2u) == 0;
            identify(lend, k, code);
            lendOut(when, returned ? when.addDays(30) : QDate());

            const double qty = double(1 + rng.bounded(3u));
            const double unit = roundCents(50 + rng.generateDouble() * 2000);
            identify(repair, k, code);
            repair.setParam("sxrq", when);
            repair.setParam("pjmc", pick(parts));
            repair.setParam("sl", qty);
            repair.setParam("dj", unit);
            // Computed from the already rounded unit price, so the amount agrees with the quantity
            // and price stored beside it.
            repair.setParam("je", roundCents(qty * unit));
            repair.setParam("gzyy", pick(faults));
            repair.setParam("wxrq", when.addDays(3));
            repair.setParam("wxzk", rng.bounded(4u) == 0 ? QStringLiteral("维修中") : QStringLiteral("已修复"));
            repair.execSQL();
        }
        // A few of this month, so the lending, return and repair windows open on a list;
        // they name real assets of the register, as the windows' cascade offers them.
        const QDate firstOfMonth(today.year(), today.month(), 1);
        // Read through the same connection, so assets not yet committed are found too. A register
        // of fewer than twelve assets gives fewer rows, and the loop follows the actual count.
        Dataset named(db, QStringLiteral("select [类别],[代码],[名称],[型号],[国标编号] from [固定资产] "
                                         "where [编号]<=12"));
        named.open();
        for (int i = 0; i < named.recordCount(); ++i) {
            // The offset is 0 to day minus 1: on the 15th it gives the 1st to the 15th, so the
            // date stays in this month and is never after today.
            const QDate when = firstOfMonth.addDays(qint64(rng.bounded(quint32(today.day()))));
            // Of twelve rows, 0, 3, 6 and 9 are returned the next day and the other eight stay
            // out, so open and closed lendings both appear.
            const bool returned = i % 3 == 0;
            // The column numbers follow the order of the select above. The repair is filled for
            // odd rows too, but not executed, and the next row overwrites it.
            for (Statement *record : { &lend, &repair }) {
                record->setParam("lb", named.textAt(i, 0));
                record->setParam("dm", named.textAt(i, 1));
                record->setParam("mc", named.textAt(i, 2));
                record->setParam("xh", named.textAt(i, 3));
                record->setParam("gbbh", named.textAt(i, 4));
            }
            lendOut(when, returned ? when.addDays(1) : QDate());
            // Even rows get a repair. Of these, 0, 4 and 8 are still under way and have no repair
            // date, while 2, 6 and 10 were finished after two days.
            if (i % 2 == 0) {
                const double qty = double(1 + rng.bounded(3u));
                const double unit = roundCents(50 + rng.generateDouble() * 2000);
                repair.setParam("sxrq", when);
                repair.setParam("pjmc", pick(parts));
                repair.setParam("sl", qty);
                repair.setParam("dj", unit);
                repair.setParam("je", roundCents(qty * unit));
                repair.setParam("gzyy", pick(faults));
                repair.setParam("wxrq", i % 4 == 0 ? QVariant() : QVariant(when.addDays(2)));
                repair.setParam("wxzk", i % 4 == 0 ? QStringLiteral("维修中") : QStringLiteral("已修复"));
                repair.execSQL();
            }
        }
        named.close();
        // Has no where clause, so it changes every row the table holds and adds none if it is
        // empty.
        Statement org(db, QStringLiteral("update [用户信息] set [用户名称]=:yhmc,[联系地址]=:lxdz,[联系电话]=:lxdh"));
        org.setParam("yhmc", QStringLiteral("翠岭示范单位"));
        org.setParam("lxdz", QStringLiteral("示例市示例路1号"));
        org.setParam("lxdh", QStringLiteral("000-00000000"));
        org.execSQL();
        db.commit();
    } catch (...) {
        // Undoes only the work since the last commit: a failure at asset 7000 leaves the lookup
        // lists, custodians and first 5000 assets in place. The exception then goes on to the
        // caller.
        db.rollback();
        throw;
    }
}

// The steps build on each other: folders, settings file, password read from it, database created
// with that password, connection opened with the same one, then the data. If a step throws, what
// was already made stays on disk.
QString makeProgramFolder(const QString &folder, int assets, unsigned seed)
{
    QString f = QDir(folder).absolutePath();
    // absolutePath drops a trailing separator except for a root folder, hence the test. The paths
    // below are joined by plain appending and rely on it.
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    // mkpath also creates missing parents, so this first call makes the program folder itself.
    QDir().mkpath(f + QStringLiteral("data"));
    QDir().mkpath(f + QStringLiteral("backup"));
    QDir().mkpath(f + QStringLiteral("背景图"));
    settings::setValueIn(f + QStringLiteral("gdzc.INI"), QStringLiteral("Input"), QString());
    const QString password = settings::databasePassword(f + QStringLiteral("gdzc.INI"));
    const QString db = f + QStringLiteral("data/assets.qvd");
    schema::createDatabase(db, password);
    Connection c;
    c.setConnectionString(connstr::working(f, password));
    fill(c, assets, seed);
    c.close();
    return f;
}

} // namespace demodata
