#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

namespace quorvel::bench {

// A distributor's catalogue at the "large" scale, written into a database
// that already has the current schema: 30,000 products, 8 price tables
// covering them, 300 open promotions and 100 combos with about 25,000
// promotional lines, 1,500 customers, tax rows for 5 states and 2,000
// general blocks. Deterministic for a seed.
struct LargeCatalogue
{
    int products = 30000;
    int priceTables = 8;
    int openPromotions = 300;
    int combos = 100;
    int promotionalLines = 25000;
    int customers = 1500;
    int generalBlocks = 2000;
};

bool fillPricingCatalogue(QSqlDatabase db, const LargeCatalogue &size, quint32 seed, const QDate &today, QString *error);

} // namespace quorvel::bench
