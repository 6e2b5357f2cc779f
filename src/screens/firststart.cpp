#include "screens/firststart.h"

#include "db/tdbform.h"

#include <QSqlQuery>

namespace tv {

bool database_without_patients(Tdbform& db)
{
    // The anonymous patient ("0") keeps unregistered measurements and is no patient of the list.
    if (!db.isOpen() || !db.run_sql(QStringLiteral("SELECT COUNT(*) FROM `adpatient` WHERE id<>'0'"), true))
        return false;
    QSqlQuery& q = db.query(WorkQuery::temp);
    return q.next() && q.value(0).toLongLong() == 0;
}

}
