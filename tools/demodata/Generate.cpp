// The generator of the demo data set. Everything random comes from one
// std::mt19937 stream with the distributions written here, so that a seed
// gives the same data with any standard library.
#include "DemoData.h"
#include "Names.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <random>

namespace quorvel::demo {

namespace {

// Turns the raw 32-bit output of std::mt19937 into every value the generator needs using its own
// arithmetic. All draws advance one shared stream, so adding, removing or reordering a draw
// anywhere changes every value generated after it for the same seed.
class Rng
{
public:
    explicit Rng(quint32 seed) : m_engine(seed) {}

    quint32 next() { return m_engine(); }
    // Whole number in [lo, hi].
    int range(int lo, int hi)
    {
        // An empty or reversed range returns lo without drawing, so a call such as range(5, 5)
        // leaves the stream untouched.
        if (hi <= lo)
            return lo;
        // Maps a draw onto span values by multiply and shift rather than modulo. For range(0, 9)
        // the span is 10, and a draw of 2^31 gives (2^31 × 10) >> 32 = 5. The 64-bit product
        // cannot overflow for any span an int range allows.
        const quint64 span = quint64(hi - lo) + 1;
        return lo + int((quint64(next()) * span) >> 32);
    }
    // True for p of the 100 equally likely values 0 to 99, so percent(80) succeeds on draws 0 to
    // 79. Every call consumes a draw, even percent(0) and percent(100).
    bool percent(int p) { return range(0, 99) < p; }
    template<typename T, size_t N>
    const T &pick(const T (&list)[N])
    {
        return list[range(0, int(N) - 1)];
    }
    template<typename T>
    const T &pick(const QList<T> &list)
    {
        return list.at(range(0, int(list.size()) - 1));
    }
    // Index chosen by weight.
    int weighted(std::initializer_list<int> weights)
    {
        // Draws below the weights' total and subtracts weights in turn until the remainder falls
        // inside one. With {7, 1, 10, 82} a draw of 8 passes 7 (1 left), passes 1 (0 left) and
        // lands on index 2.
        int total = 0;
        for (int w : weights)
            total += w;
        int r = range(0, total - 1);
        int i = 0;
        for (int w : weights) {
            if (r < w)
                return i;
            r -= w;
            ++i;
        }
        return i - 1;
    }
    template<typename T>
    void shuffle(QList<T> &list)
    {
        // Fisher–Yates from the back: position i swaps with a position drawn from 0 to i, one draw
        // per element except the first.
        for (qsizetype i = list.size() - 1; i > 0; --i)
            list.swapItemsAt(i, range(0, int(i)));
    }

private:
    std::mt19937 m_engine;
};

// Turns cents, or discounts and rates kept in hundredths of a percent, into a double in units:
// 12345 becomes 123.45.
QVariant money(qint64 cents)
{
    return QVariant(double(cents) / 100.0);
}

QVariant text(const char *s)
{
    return QVariant(QString::fromUtf8(s));
}

// Applies a per-mille factor to cents and rounds half up for non-negative amounts: scaled(1001,
// 500) = (500500 + 500) / 1000 = 501.
qint64 scaled(qint64 cents, int perMille)
{
    return (cents * perMille + 500) / 1000;
}

// An empty string gives an empty list instead of the single empty item QString::split would
// return, so a drug without strengths gets none.
QStringList splitList(const char *s)
{
    const QString all = QString::fromUtf8(s);
    return all.isEmpty() ? QStringList() : all.split(QLatin1Char(','));
}

// Counts that size a data set; sizesFor fills it by position, so its field order must match the
// values written there.
struct Sizes
{
    int products;
    int makers;
    int suppliers;
    int customers;
    int priceTables;
    int promotions;
    int combos;
    int promoItemsMin;
    int promoItemsMax;
    int blocks;
    int customerBlocks;
    int campaigns;
    int campaignBlocks;
    int otherOwn;    // customers served only by user 2, and only by user 3
    int user2Shared; // customers of user 1 that user 2 serves too
    int tableCoverage; // percent of the products in each table but the first
};

Sizes sizesFor(Scale scale)
{
    if (scale == Scale::Large)
        return {30000, 150, 40, 1500, 8, 300, 100, 20, 56, 2000, 3000, 8, 20, 40, 20, 90};
    return {300, 20, 8, 30, 4, 12, 5, 6, 18, 40, 20, 4, 4, 3, 2, 85};
}

// Working record of one product; prices are in cents, and category, group, maker and supplier are
// zero-based indices written one-based into the tables.
struct Product
{
    QString id;
    QString name;
    QString ingredient;
    QString reference;
    QString ean;
    int category = 0;
    int group = 0;
    int maker = 0;
    int supplier = 0;
    int box = 1;
    int multiple = 1;
    // 0 means no sale limit; otherwise it is rounded to a multiple of `multiple`.
    int limit = 0;
    qint64 factory = 0; // cents
    qint64 pmc = 0;
    qint64 sale = 0;
    qint64 minimum = 0; // 0: none
    bool mayBreakMinimum = true;
    bool st = false;
    bool hasStock = true;
    // Can be zero or negative; the product gets an ESTOQUE row only when hasStock is set.
    int stock = 0;
};

// Working record of one customer; the licence dates are null QVariants when licence() gave no
// date, and priceTables holds the TABELA_PRECO ids linked to it.
struct Customer
{
    QString id;
    QString name;
    QString cnpj;
    QString uf;
    QString cityId;
    QString city;
    QString neighbourhood;
    QString address;
    bool st = false;
    qint64 credit = 0;
    int averageTerm = 0;
    QVariant alvara;
    QVariant anvisa;
    QVariant vigilancia;
    QStringList priceTables;
};

class Generator
{
public:
    // m_now is 07:30 on the data's day and anchors the back-in-stock timestamps.
    Generator(Scale scale, quint32 seed, const QDate &today)
        : m_rng(seed), m_size(sizesFor(scale)), m_today(today), m_now(today, QTime(7, 30))
    {
    }

    // Later steps read what earlier ones stored: users need customers, settings need users,
    // promotions need the standard table's prices and discounts, and makeShowcase needs every
    // table. Moving a step also shifts the shared random stream.
    DataSet run()
    {
        m_data.today = m_today;
        // Tables are filled through references taken from add(): no
        // reallocation may move them.
        m_data.tables.reserve(64);
        makeReferenceTables();
        makeMakers();
        makeProducts();
        makeCustomers();
        makeUsers();
        makeSettings();
        makePriceTables();
        makePromotions();
        makeTaxes();
        makeBlocks();
        makeStock();
        makeTitles();
        makeCampaigns();
        makeShowcase();
        return std::move(m_data);
    }

private:
    // Column names are split on commas without trimming, so the list must not contain spaces. The
    // reference points into m_data.tables and lives as long as the list is not reallocated.
    Table &add(const char *name, const char *columns)
    {
        Table t;
        t.name = QString::fromLatin1(name);
        t.columns = QString::fromLatin1(columns).split(QLatin1Char(','));
        m_data.tables.append(std::move(t));
        return m_data.tables.last();
    }

    // Nine random digits follow the fixed prefix, and the check digit is computed as in
    // isValidEan13. A code already handed out is redrawn, so each product gets a distinct EAN.
    QString ean13()
    {
        for (;;) {
            QString digits = QStringLiteral("789");
            for (int i = 0; i < 9; ++i)
                digits += QChar(u'0' + m_rng.range(0, 9));
            int sum = 0;
            for (int i = 0; i < 12; ++i)
                sum += (digits.at(i).unicode() - u'0') * (i % 2 ? 3 : 1);
            digits += QChar(u'0' + (10 - sum % 10) % 10);
            if (!m_eans.contains(digits)) {
                m_eans.insert(digits);
                return digits;
            }
        }
    }

    // The first digit is never 0, and 85% of numbers get the branch 0001 while the rest get 0002
    // to 0009. Two check digits are then appended with the weights of isValidCnpj, over 12 digits
    // in the first round and 13 in the second. The result is unique as a formatted string.
    QString cnpj()
    {
        for (;;) {
            QString digits;
            for (int i = 0; i < 8; ++i)
                digits += QChar(u'0' + m_rng.range(i == 0 ? 1 : 0, 9));
            digits += m_rng.percent(85) ? QStringLiteral("0001") : QStringLiteral("000") + QChar(u'0' + m_rng.range(2, 9));
            for (int round = 0; round < 2; ++round) {
                static const int w1[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
                static const int w2[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
                const int *w = round == 0 ? w1 : w2;
                int sum = 0;
                for (int i = 0; i < digits.size(); ++i)
                    sum += (digits.at(i).unicode() - u'0') * w[i];
                const int r = sum % 11;
                digits += QChar(u'0' + (r < 2 ? 0 : 11 - r));
            }
            const QString formatted = formatCnpj(digits);
            if (!m_cnpjs.contains(formatted)) {
                m_cnpjs.insert(formatted);
                return formatted;
            }
        }
    }

    // Two or three syllables plus an ending; names are not checked for uniqueness, so two drugs
    // may share a brand.
    QString brandName()
    {
        QString name;
        const int syllables = m_rng.range(2, 3);
        for (int i = 0; i < syllables; ++i)
            name += QString::fromLatin1(m_rng.pick(names::kSyllables));
        name += QString::fromLatin1(m_rng.pick(names::kBrandEndings));
        return name;
    }

    QDate day(int offset) const { return m_today.addDays(offset); }

    void makeReferenceTables()
    {
        Table &states = add("ESTADOS", "UF,ESTADO");
        for (const auto &s : names::kStates)
            states.rows.append({text(s.uf), text(s.name)});

        // Ids are the list index plus one, which is why products write category + 1 and group + 1.
        Table &categories = add("CATEGORIA", "CATEGORIA_ID,NOME_CATEGORIA");
        for (int i = 0; i < int(std::size(names::kCategories)); ++i)
            categories.rows.append({QString::number(i + 1), text(names::kCategories[i])});

        Table &groups = add("GRUPO_PRODUTO", "GRUPO_ID,NOME_GRUPO");
        for (int i = 0; i < int(std::size(names::kGroups)); ++i)
            groups.rows.append({QString::number(i + 1), text(names::kGroups[i])});
    }

    // Every form combined with every stem is shuffled and taken in order. If more makers are asked
    // for than combinations exist, i % all.size() repeats names. Entry i of m_makerNames has
    // FABRICANTE_ID i + 1.
    void makeMakers()
    {
        QStringList all;
        for (const char *form : names::kMakerForms)
            for (const char *stem : names::kMakerStems)
                all << QString::fromUtf8(form).arg(QString::fromUtf8(stem));
        m_rng.shuffle(all);
        Table &makers = add("FABRICANTE", "FABRICANTE_ID,NOME_FABRICANTE");
        for (int i = 0; i < m_size.makers; ++i) {
            m_makerNames << all.at(i % all.size());
            makers.rows.append({QString::number(i + 1), m_makerNames.last()});
        }
    }

    // Any form letter not listed falls to the last case, as it does in packCount.
    static QString packText(QChar form, int n)
    {
        switch (form.unicode()) {
        case u'C': return QStringLiteral("C/ %1 COMPRIMIDOS").arg(n);
        case u'R': return QStringLiteral("C/ %1 COMPRIMIDOS REVESTIDOS").arg(n);
        case u'K': return QStringLiteral("C/ %1 CÁPSULAS").arg(n);
        case u'S': return QStringLiteral("GOTAS FR %1ML").arg(n);
        case u'X': return QStringLiteral("XAROPE FR %1ML").arg(n);
        case u'U': return QStringLiteral("SUSPENSÃO ORAL FR %1ML").arg(n);
        case u'M': return QStringLiteral("CREME BG %1G").arg(n);
        case u'P': return QStringLiteral("POMADA BG %1G").arg(n);
        case u'G': return QStringLiteral("GEL BG %1G").arg(n);
        case u'I': return QStringLiteral("SOLUÇÃO INJETÁVEL C/ %1 AMP").arg(n);
        case u'A': return QStringLiteral("AEROSSOL FR %1 DOSES").arg(n);
        default: return QStringLiteral("COLÍRIO FR %1ML").arg(n);
        }
    }

    // Draws one pack size for the form, for example 7, 14 or 30 for 'K'.
    int packCount(QChar form)
    {
        switch (form.unicode()) {
        case u'C': { static const int v[] = {10, 20, 30, 60}; return m_rng.pick(v); }
        case u'R': { static const int v[] = {14, 28, 30, 60}; return m_rng.pick(v); }
        case u'K': { static const int v[] = {7, 14, 30}; return m_rng.pick(v); }
        case u'S': { static const int v[] = {10, 20, 30}; return m_rng.pick(v); }
        case u'X': { static const int v[] = {100, 120, 150}; return m_rng.pick(v); }
        case u'U': { static const int v[] = {60, 100, 150}; return m_rng.pick(v); }
        case u'M': { static const int v[] = {20, 30, 50}; return m_rng.pick(v); }
        case u'P': { static const int v[] = {15, 30}; return m_rng.pick(v); }
        case u'G': { static const int v[] = {30, 60}; return m_rng.pick(v); }
        case u'I': { static const int v[] = {1, 3, 5}; return m_rng.pick(v); }
        case u'A': { static const int v[] = {120, 200}; return m_rng.pick(v); }
        default: { static const int v[] = {5, 10, 15}; return m_rng.pick(v); }
        }
    }

    void makeProducts()
    {
        // Two brand names per drug: the reference medicine and a similar.
        QList<QPair<QString, QString>> brands;
        // Drawn in drug order before any product, so each drug's pair stays fixed whichever
        // products later use it.
        for (size_t i = 0; i < std::size(names::kDrugs); ++i)
            brands.append({brandName(), brandName()});
        for (int i = 0; i < m_size.suppliers; ++i)
            m_supplierIds << QString::number(501 + i);

        m_makerProducts.resize(m_size.makers);
        for (int i = 0; i < m_size.products; ++i) {
            Product p;
            p.id = QString::number(100001 + i);
            p.maker = m_rng.range(0, m_size.makers - 1);
            // 80% of products take supplier maker % suppliers, so a maker's products mostly share
            // one supplier.
            p.supplier = m_rng.percent(80) ? p.maker % m_size.suppliers : m_rng.range(0, m_size.suppliers - 1);
            int priceMin = 0;
            int priceMax = 0;
            if (m_rng.percent(82)) {
                const int d = m_rng.range(0, int(std::size(names::kDrugs)) - 1);
                const names::Drug &drug = names::kDrugs[d];
                const QStringList strengths = splitList(drug.strengths);
                const QString strength = strengths.isEmpty() ? QString() : m_rng.pick(strengths);
                const QString forms = QString::fromLatin1(drug.forms);
                const QChar form = forms.at(m_rng.range(0, int(forms.size()) - 1));
                // A drug with a negative category draws one: generic 45, similar 30 and reference
                // 25 out of 100. Three of its groups may then become Mip a quarter of the time.
                p.category = drug.category >= 0 ? drug.category
                                                : std::array{names::Generico, names::Similar, names::Referencia}[m_rng.weighted({45, 30, 25})];
                if (drug.category < 0 && (drug.group == 0 || drug.group == 7 || drug.group == 10) && m_rng.percent(25))
                    p.category = names::Mip;
                p.ingredient = QString::fromUtf8(drug.ingredient);
                const QString brand = brands.at(d).first;
                // Generics lead with the ingredient, reference products with the first brand and
                // similars with the second. Any other category has an even chance of the second
                // brand or the ingredient.
                QString lead = p.ingredient;
                if (p.category == names::Referencia)
                    lead = brand;
                else if (p.category == names::Similar || (p.category != names::Generico && m_rng.percent(50)))
                    lead = brands.at(d).second;
                p.name = lead + (strength.isEmpty() ? QString() : QLatin1Char(' ') + strength) + QLatin1Char(' ')
                    + packText(form, packCount(form));
                p.reference = brand;
                p.group = drug.group;
                priceMin = drug.priceMin;
                priceMax = drug.priceMax;
                static const int boxes[] = {12, 20, 24, 30, 50, 60, 100};
                p.box = m_rng.pick(boxes);
                p.st = p.category != names::Vitaminas && p.category != names::Fito ? m_rng.percent(80) : m_rng.percent(30);
            } else {
                const names::Good &good = m_rng.pick(names::kGoods);
                // Goods carry the maker's first word, or its last word when the first is one of
                // the three generic words tested.
                const QString line = m_makerNames.at(p.maker).split(QLatin1Char(' ')).first();
                const QString stem = line == QLatin1String("LABORATÓRIO") || line == QLatin1String("LABORATÓRIOS")
                        || line == QLatin1String("INDÚSTRIA")
                    ? m_makerNames.at(p.maker).split(QLatin1Char(' ')).last()
                    : line;
                p.name = QString::fromUtf8(good.name) + QLatin1Char(' ') + stem + QLatin1Char(' ') + m_rng.pick(splitList(good.variants));
                p.group = good.group;
                p.category = good.category;
                priceMin = good.priceMin;
                priceMax = good.priceMax;
                static const int boxes[] = {6, 12, 24, 48};
                p.box = m_rng.pick(boxes);
                p.st = m_rng.percent(50);
            }
            p.name = p.name.left(100);
            p.ean = ean13();
            // The factory price lies between priceMin.00 and priceMax.99. PMC is 128% to 142% of
            // it and the sale price 70% to 95%, but at least 50 cents. A factory price of 2000
            // with draws 350 and 800 gives a PMC of 2700 and a sale price of 1600.
            p.factory = qint64(m_rng.range(priceMin * 100, priceMax * 100 + 99));
            p.pmc = scaled(p.factory, 1000 + m_rng.range(280, 420));
            p.sale = scaled(p.factory, m_rng.range(700, 950));
            if (p.sale < 50)
                p.sale = 50;
            // 35% of products get a minimum of 80% to 92% of the sale price, and 60% of those may
            // still be sold below it.
            if (m_rng.percent(35)) {
                p.minimum = scaled(p.sale, m_rng.range(800, 920));
                p.mayBreakMinimum = m_rng.percent(60);
            }
            // One product in five gets a sale multiple picked among the divisors of its box, so a
            // full box always holds whole multiples. A box with no listed divisor keeps 1.
            if (!m_rng.percent(80)) {
                QList<int> divisors;
                for (int d : {2, 3, 4, 5, 6, 10, 12})
                    if (p.box % d == 0)
                        divisors << d;
                if (!divisors.isEmpty())
                    p.multiple = m_rng.pick(divisors);
            }
            if (m_rng.percent(12)) {
                static const int limits[] = {10, 20, 30, 50, 100};
                // Rounds the limit up to a multiple: a pick of 10 with multiple 3 gives (10 + 2) /
                // 3 × 3 = 12.
                p.limit = (m_rng.pick(limits) + p.multiple - 1) / p.multiple * p.multiple;
            }
            // Stock is zero for 7%, -1 to -5 for 1%, 1 to 10 for 10%, and 11 up to 400 (or, three
            // times in ten, up to 3000) for the rest.
            const int stockKind = m_rng.weighted({7, 1, 10, 82});
            p.stock = stockKind == 0 ? 0 : stockKind == 1 ? -m_rng.range(1, 5) : stockKind == 2 ? m_rng.range(1, 10) : m_rng.range(11, m_rng.percent(70) ? 400 : 3000);
            // The first product always has stock and draws nothing here; each other product has a
            // 1 in 200 chance of getting no ESTOQUE row.
            p.hasStock = !(i > 0 && m_rng.range(0, 199) == 0);
            // Records positions in m_products, which promotions later use to pick a maker's own
            // products.
            m_makerProducts[p.maker].append(int(m_products.size()));
            m_products.append(p);
        }

        Table &products = add("PRODUTOS",
            "PRODUTO_ID,CATEGORIA_ID,CODIGO_BARRA,EMBALAGEM_PADRAO,FABRICANTE_ID,NOME_FABRICANTE,FERIR_PRECO_MINIMO,"
            "FORNECEDOR_ID,GRUPO_ID,MULTIPLO_VENDA,NOME_PRODUTO,PMC,PRECO,PRECO_FABRICA,PRECO_MINIMO,PRECO_VENDA,"
            "PRINCIPIO_ATIVO,QUANTIDADE_LIMITE_VENDA,REFERENCIA,TRIBUTACAO");
        products.rows.reserve(m_products.size());
        // Values follow the column list above by position. PRECO and PRECO_VENDA both carry the
        // sale price, ids are one-based, and a missing minimum, ingredient or reference becomes
        // null.
        for (const Product &p : m_products) {
            products.rows.append({p.id, QString::number(p.category + 1), p.ean, p.box, QString::number(p.maker + 1),
                m_makerNames.at(p.maker), QString::fromLatin1(p.mayBreakMinimum ? "S" : "N"),
                m_supplierIds.at(p.supplier), QString::number(p.group + 1), p.multiple, p.name, money(p.pmc),
                money(p.sale), money(p.factory), p.minimum ? money(p.minimum) : QVariant(), money(p.sale),
                p.ingredient.isEmpty() ? QVariant() : QVariant(p.ingredient), p.limit,
                p.reference.isEmpty() ? QVariant() : QVariant(p.reference), QString::fromLatin1(p.st ? "S" : "N")});
        }
    }

    // 80% a date 20 to 700 days ahead, 12% one 1 to 120 days past (expired), and 8% an invalid
    // date that callers store as null.
    QDate licence()
    {
        const int kind = m_rng.weighted({80, 12, 8});
        if (kind == 2)
            return QDate();
        return kind == 0 ? day(m_rng.range(20, 700)) : day(-m_rng.range(1, 120));
    }

    void makeCustomers()
    {
        static const char *ufs[] = {"MG", "SP", "RJ", "ES", "GO", "BA"};
        for (int i = 0; i < m_size.customers; ++i) {
            Customer c;
            c.id = QString::number(1001 + i);
            // The first customers are spread over the states, so that even the
            // small set has a few of each.
            c.uf = QString::fromLatin1(i < 6 ? ufs[i] : ufs[m_rng.weighted({45, 18, 12, 10, 10, 5})]);
            QList<const names::City *> cities;
            for (const auto &city : names::kCities)
                if (c.uf == QLatin1String(city.uf))
                    cities << &city;
            // 40% of customers take their state's first city, which makes it the most common one;
            // the rest pick any city of the state.
            const names::City *city = m_rng.percent(40) ? cities.first() : m_rng.pick(cities);
            c.cityId = QString::fromLatin1(city->id);
            c.city = QString::fromUtf8(city->name);
            c.name = QString::fromUtf8(m_rng.pick(names::kPharmacyKinds)) + QLatin1Char(' ')
                + QString::fromUtf8(m_rng.pick(names::kPharmacyNames)) + QString::fromUtf8(m_rng.pick(names::kCompanySuffixes));
            c.cnpj = cnpj();
            c.neighbourhood = QString::fromUtf8(m_rng.pick(names::kNeighbourhoods));
            c.address = QString::fromUtf8(m_rng.pick(names::kStreetKinds)) + QLatin1Char(' ')
                + QString::fromUtf8(m_rng.pick(names::kStreets)) + QStringLiteral(", ") + QString::number(m_rng.range(10, 3999));
            c.st = m_rng.percent(70);
            // Zero for 5% of customers, otherwise 4 to 200 steps of 500.00, that is 2000.00 to
            // 100000.00.
            c.credit = m_rng.percent(5) ? 0 : qint64(m_rng.range(4, 200)) * 50000;
            static const int terms[] = {28, 30, 35, 45, 60, 90};
            c.averageTerm = m_rng.percent(5) ? 0 : m_rng.pick(terms);
            const QDate a = licence(), b = licence(), v = licence();
            c.alvara = a.isValid() ? QVariant(a) : QVariant();
            c.anvisa = b.isValid() ? QVariant(b) : QVariant();
            c.vigilancia = v.isValid() ? QVariant(v) : QVariant();
            m_customers.append(c);
        }
    }

    // Splits customers by index. With the small sizes (30 customers, otherOwn 3, user2Shared 2),
    // user 1 gets 0 to 23, user 2 gets 0 and 1 plus 27 to 29, and user 3 gets 24 to 26.
    void makeUsers()
    {
        const int n = m_size.customers;
        const int own = m_size.otherOwn;
        User u1{QStringLiteral("0000000001"), QString::fromUtf8(names::kPeople[0]), QStringLiteral("S"),
            QStringLiteral("7F3K9Q2M01"), {}, {}};
        User u2{QStringLiteral("0000000002"), QString::fromUtf8(names::kPeople[1]), QStringLiteral("B"),
            QStringLiteral("4H8N2C6T02"), {}, {}};
        User u3{QStringLiteral("0000000003"), QString::fromUtf8(names::kPeople[2]), QStringLiteral("N"),
            QStringLiteral("9W5R1L7B03"), {}, {}};
        for (int i = 0; i < n - 2 * own; ++i)
            u1.customerIds << m_customers.at(i).id;
        for (int i = 0; i < m_size.user2Shared; ++i)
            u2.customerIds << m_customers.at(i).id;
        for (int i = n - own; i < n; ++i)
            u2.customerIds << m_customers.at(i).id;
        for (int i = n - 2 * own; i < n - own; ++i)
            u3.customerIds << m_customers.at(i).id;
        // Login CNPJs: customers that only this user serves.
        u1.cnpjs << m_customers.at(m_size.user2Shared).cnpj << m_customers.at(m_size.user2Shared + 1).cnpj;
        // In the small set these are customers 27 and 28 for user 2 and 24 and 25 for user 3,
        // while user 1 uses 2 and 3, the first ones past those it shares.
        u2.cnpjs << m_customers.at(n - own).cnpj << m_customers.at(n - own + 1).cnpj;
        u3.cnpjs << m_customers.at(n - 2 * own).cnpj << m_customers.at(n - 2 * own + 1).cnpj;
        // makeSettings writes one settings row per user in this order.
        m_data.users = {u1, u2, u3};

        Table &customers = add("CLIENTES",
            "CLIENTE_ID,BAIRRO,CIDADE,CIDADE_ID,CNPJ,DATA_ALVARA,DATA_ANVISA,DATA_VIGILANCIA,ENDERECO,LIMITE_CREDITO,"
            "PRAZO_MEDIO_MAXIMO,RAZAO_SOCIAL,ST,UF");
        for (const Customer &c : m_customers)
            customers.rows.append({c.id, c.neighbourhood, c.city, c.cityId, c.cnpj, c.alvara, c.anvisa, c.vigilancia,
                c.address, money(c.credit), c.averageTerm, c.name, QString::fromLatin1(c.st ? "S" : "N"), c.uf});
    }

    void makeSettings()
    {
        Table &t = add("PARAMETROS",
            "ID,VALOR_MINIMO_PED_PARAM,VALOR_MINIMO_PEDIDO,VALOR_MINIMO_PAR_PARAM,VALOR_MINIMO_PARCELAS,"
            "EXIRGE_PEDIDO_MINIMO,ESTOQUE_ZERADO,VER_ESTOQUE,PERC_EMB_PADRAO,PRAZO_PARAM,PRAZO,QTDE_PARCELAS,"
            "PRAZO_TIPO,PRAZO_MULTIPLO,PRAZO_LIMITE,CAMPOS_DEFAULT,RESPEITA_PRECO_MIN_PRODUTO,UF,CONEXAO_REMOTA,"
            "CATALOGO,PORTIFOLIO,LINK_CATALOGO,QTD_ESTOQUE_POPUP,USUARIO_ID,VINCULO_PROM_TABELA_TIPO,"
            "VINCULO_PROM_TABELA,TABELA_PROMO_BRINDE_SEPARADA,PROPORCAO_BRINDE,DIF_DATA_INICIAL_PROMO,"
            "DIF_DATA_FINAL_PROMO,NOME_USUARIO,EMPRESA,STATUS,COR_PADRAO,COR_BACKGROUND,"
            "TABELA_PROMO_COMBO_SEPARADA,VARIOS_COMBOS");
        // Built once, so each user's last customer is found by a hash lookup.
        const QHash<QString, Customer> byId = [this] {
            QHash<QString, Customer> h;
            for (const Customer &c : m_customers)
                h.insert(c.id, c);
            return h;
        }();
        const QString s = QStringLiteral("S"), n = QStringLiteral("N");
        for (const User &u : m_data.users) {
            // User 1's state is fixed to MG; every other user takes the state of the last customer
            // in its list.
            const QString uf = u.id == QLatin1String("0000000001") ? QStringLiteral("MG")
                                                                    : byId.value(u.customerIds.last()).uf;
            // Every user's row has ID "1" and is told apart by USUARIO_ID. Values match the column
            // list by position, so a new column needs its value at the same place.
            t.rows.append({QStringLiteral("1"), s, money(30000), s, money(15000), s, s, s, money(8000), s, money(6000), 4,
                n, 7, 90, n, s, uf, s, s, s, QStringLiteral("/catalogo/"), 10, u.id, n, n, n, n, 0, 0, u.name,
                QStringLiteral("Brenvale Distribuidora de Medicamentos Ltda"), u.status, QStringLiteral("clWhite"),
                QStringLiteral("clWhite"), n, s});
        }
    }

    void makePriceTables()
    {
        // Per-table settings matched by index with names::kPriceTables: factor is applied to the
        // sale price, term becomes PRAZO, and minimum (in cents) becomes VALOR_MINIMO. There are
        // eight entries, so priceTables may not exceed eight.
        struct Info
        {
            int factor; // per mille of the product's sale price
            int term;
            qint64 minimum;
        };
        static const Info infos[] = {{1000, 28, 30000}, {960, 0, 0}, {1040, 60, 50000}, {980, 45, 100000},
            {970, 30, 20000}, {1060, 60, 0}, {1010, 45, 30000}, {950, 0, 0}};
        Table &tables = add("TABELA_PRECO", "TABELA_ID,CONDICAO_PGTO,NOME_TABELA,PRIORIDADE,RESPEITA_PRECO_MIN_PRODUTO,VALOR_MINIMO");
        for (int i = 0; i < m_size.priceTables; ++i) {
            m_tableIds << QString::number(i + 1);
            // Priorities run 1, 2, … in table order, except for the last table, which gets 0. Only
            // table index 2 (id "3") writes "N" for RESPEITA_PRECO_MIN_PRODUTO.
            const int priority = i == m_size.priceTables - 1 ? 0 : i + 1;
            tables.rows.append({m_tableIds.last(), text(names::kPriceTables[i][1]), text(names::kPriceTables[i][0]),
                priority, QString::fromLatin1(i == 2 ? "N" : "S"), money(infos[i].minimum)});
        }

        // Customers and their tables: nearly all have the standard table.
        Table &links = add("TABELA_PRECO_CLIENTE", "CLIENTE_ID,TABELA_ID");
        for (Customer &c : m_customers) {
            // The first table is linked with an 85% chance and any other with 25%. A customer left
            // with none gets one random table, so every customer has at least one link.
            for (int t = 0; t < m_size.priceTables; ++t)
                if (m_rng.percent(t == 0 ? 85 : 25))
                    c.priceTables << m_tableIds.at(t);
            if (c.priceTables.isEmpty())
                c.priceTables << m_tableIds.at(m_rng.range(0, m_size.priceTables - 1));
            for (const QString &t : c.priceTables)
                links.rows.append({c.id, t});
        }

        Table &groupTerms = add("GRUPO_PRODUTO_PRAZO", "GRUPO_ID,PRAZO,TABELA_ID");
        static const int terms[] = {28, 35, 45, 60, 90};
        // Each group gets a special term in each table with a 25% chance.
        for (int t = 0; t < m_size.priceTables; ++t)
            for (int g = 0; g < int(std::size(names::kGroups)); ++g)
                if (m_rng.percent(25))
                    groupTerms.rows.append({QString::number(g + 1), m_rng.pick(terms), m_tableIds.at(t)});

        Table &items = add("TABELA_PRECO_ITEM", "PRODUTO_ID,TABELA_ID,DESCONTO1,DESCONTO2,DESCONTO3,PRAZO,PRECO,PRECO_MINIMO");
        items.rows.reserve(qsizetype(m_products.size()) * m_size.priceTables * m_size.tableCoverage / 100 + m_products.size());
        m_standardPrice.resize(m_products.size());
        m_standardDiscount.resize(m_products.size());
        for (int t = 0; t < m_size.priceTables; ++t) {
            for (int i = 0; i < m_products.size(); ++i) {
                // Table index 0 lists every product, which guarantees each entry of
                // m_standardPrice and m_standardDiscount gets set. Every other table lists each
                // product with the tableCoverage chance.
                if (t > 0 && !m_rng.percent(m_size.tableCoverage))
                    continue;
                const Product &p = m_products.at(i);
                // A sale price of 1000 with factor 1040 and a draw of +10 gives scaled(1000, 1050)
                // = 1050.
                const qint64 price = scaled(p.sale, infos[t].factor + m_rng.range(-15, 15));
                // Zero 60% of the time, otherwise 1.00 to 15.00 in steps of 0.50, kept in
                // hundredths; money turns 300 into 3.00.
                const int d1 = m_rng.percent(60) ? 0 : m_rng.range(2, 30) * 50;
                if (t == 0) {
                    m_standardPrice[i] = price;
                    m_standardDiscount[i] = d1;
                }
                const int d2 = m_rng.percent(85) ? 0 : m_rng.range(2, 10) * 50;
                const int d3 = m_rng.percent(80) ? 0 : m_rng.range(1, 6) * 50;
                QVariant minimum;
                // The product's own minimum applies when it may not be broken; otherwise 10% of
                // lines get 85% of the table price and the rest get none.
                if (p.minimum && !p.mayBreakMinimum)
                    minimum = money(p.minimum);
                else if (m_rng.percent(10))
                    minimum = money(scaled(price, 850));
                items.rows.append({p.id, m_tableIds.at(t), money(d1), money(d2), money(d3), infos[t].term, money(price), minimum});
            }
        }
    }

    // The promotion lines' version of the rule above, with an 8% chance of 80% of the sale price.
    QVariant lineMinimum(const Product &p)
    {
        if (p.minimum && !p.mayBreakMinimum)
            return money(p.minimum);
        return m_rng.percent(8) ? money(scaled(p.sale, 800)) : QVariant();
    }

    QStringList someCustomers(int lo, int hi)
    {
        QSet<QString> chosen;
        // The count is capped at the number of customers so the loop can always collect that many
        // distinct ids.
        const int n = std::min(m_rng.range(lo, hi), int(m_customers.size()));
        while (chosen.size() < n)
            chosen.insert(m_customers.at(m_rng.range(0, int(m_customers.size()) - 1)).id);
        QStringList out(chosen.begin(), chosen.end());
        // Sorted because QSet iteration order is not fixed; this keeps the rows the same for a
        // seed.
        out.sort();
        return out;
    }

    void linkPromotion(const QString &id, Table &customers, Table &tables, int listed)
    {
        // With a listed% chance the promotion names 2 up to min(40, max(2, customers / 4))
        // customers. It is always tied to at least one price table: the first table 80% of the
        // time, otherwise a random one, plus up to two more. Duplicates merge, and the tables are
        // written in index order.
        if (m_rng.percent(listed)) {
            const int most = std::max(2, int(m_customers.size()) / 4);
            for (const QString &c : someCustomers(2, std::min(40, most)))
                customers.rows.append({c, id});
        }
        QSet<int> linked{m_rng.percent(80) ? 0 : m_rng.range(0, m_size.priceTables - 1)};
        const int more = m_rng.range(0, 2);
        for (int i = 0; i < more; ++i)
            linked.insert(m_rng.range(0, m_size.priceTables - 1));
        QList<int> sorted(linked.begin(), linked.end());
        std::sort(sorted.begin(), sorted.end());
        for (int t : sorted)
            tables.rows.append({m_tableIds.at(t), id});
    }

    void makePromotions()
    {
        Table &promos = add("TABELA_PROMOCIONAL", "TABELA_ID,CONDICAO_PGTO,DATA_FINAL,DATA_INICIAL,NOME_TABELA,RESPEITA_PRECO_MIN_PRODUTO,TIPO");
        Table &customers = add("TABELA_PROMOCIONAL_CLIENTE", "CLIENTE_ID,TABELA_ID");
        Table &items = add("TABELA_PROMOCIONAL_ITEM",
            "PRODUTO_ID,TABELA_ID,BRINDE,DESCONTO1,DESCONTO2,DESCONTO3,PRAZO,PRECO,PRECO_MINIMO,PROGRESSIVO_ID,"
            "QTD_MAX_BLOQUEADA,QUANTIDADE,QUANTIDADE_MAXIMA");
        Table &gifts = add("TABELA_PROMOCIONAL_ITEM_BRINDE", "PRODUTO_ID,PRODUTO_REF_ID,TABELA_ID,DESCONTO1,DESCONTO2,DESCONTO3,PRAZO,PRECO,QUANTIDADE");
        Table &tables = add("TABELA_PROMOCIONAL_TABELA", "TABELA_ID,TABELA_PROMOCIONAL_ID");
        // One counter for combos and open promotions, so every item line gets its own
        // PROGRESSIVO_ID.
        int progressive = 1;
        const QString yes = QStringLiteral("S"), no = QStringLiteral("N");

        // Combos first: their ids start at 121, the combo the combos window
        // lists first.
        for (int k = 0; k < m_size.combos; ++k) {
            const QString id = QString::number(121 + k);
            // Themes repeat in cycles; from the second cycle on, the round number is appended.
            // With N themes, k = N + 2 reuses theme 2 followed by " 2".
            QString name = QString::fromUtf8(names::kComboThemes[k % std::size(names::kComboThemes)]);
            if (k >= int(std::size(names::kComboThemes)))
                name += QStringLiteral(" %1").arg(k / std::size(names::kComboThemes) + 1);
            // Combos end 3 to 45 days after the data's day and start up to 20 days before it; TIPO
            // "F" sets them apart from the open promotions' "A".
            promos.rows.append({id, QString::fromLatin1(m_rng.percent(80) ? "P" : "V"), day(m_rng.range(3, 45)),
                day(-m_rng.range(0, 20)), name, m_rng.percent(80) ? yes : no, QStringLiteral("F")});
            linkPromotion(id, customers, tables, 30);
            QSet<int> chosen;
            const int lines = m_rng.range(2, 6);
            // Up to 200 tries to find 2 to 6 distinct products with stock above 20, so a catalogue
            // short of such products can leave a combo with fewer lines.
            for (int tries = 0; chosen.size() < lines && tries < 200; ++tries) {
                const int i = m_rng.range(0, int(m_products.size()) - 1);
                if (m_products.at(i).hasStock && m_products.at(i).stock > 20)
                    chosen.insert(i);
            }
            QList<int> sorted(chosen.begin(), chosen.end());
            std::sort(sorted.begin(), sorted.end());
            for (int i : sorted) {
                const Product &p = m_products.at(i);
                // The quantity is 1 to 4 multiples. The maximum is 0 (none) 80% of the time,
                // otherwise 5 to 20 times the quantity. Discounts run 8.00 to 25.00, and the price
                // is taken from the standard table.
                const int quantity = p.multiple * m_rng.range(1, 4);
                const int maximum = m_rng.percent(80) ? 0 : quantity * m_rng.range(5, 20);
                items.rows.append({p.id, id, no, money(m_rng.range(16, 50) * 50), money(0), money(0), 0,
                    money(m_standardPrice.at(i)), lineMinimum(p), QString::number(progressive++), no, quantity, maximum});
            }
        }

        // Open promotions, most of them a manufacturer's action.
        for (int k = 0; k < m_size.promotions; ++k) {
            const QString id = QString::number(301 + k);
            const int maker = m_rng.range(0, m_size.makers - 1);
            const int wanted = m_rng.range(m_size.promoItemsMin, m_size.promoItemsMax);
            // A maker action needs the maker to own at least `wanted` products, because the loop
            // below keeps drawing from that list until it has that many distinct ones. For other
            // promotions, promoItemsMax must not exceed the catalogue size.
            const bool makerAction = m_rng.percent(60) && m_makerProducts.at(maker).size() >= wanted;
            const QString name = makerAction ? QStringLiteral("Ação %1").arg(m_makerNames.at(maker))
                                             : QString::fromUtf8(m_rng.pick(names::kPromotionThemes));
            promos.rows.append({id, QString::fromLatin1(m_rng.percent(80) ? "P" : "V"), day(m_rng.range(0, 60)),
                day(-m_rng.range(0, 30)), name.left(100), m_rng.percent(80) ? yes : no, QStringLiteral("A")});
            linkPromotion(id, customers, tables, 45);

            QSet<int> chosen;
            while (chosen.size() < wanted) {
                chosen.insert(makerAction ? m_rng.pick(m_makerProducts.at(maker)) : m_rng.range(0, int(m_products.size()) - 1));
            }
            QList<int> sorted(chosen.begin(), chosen.end());
            std::sort(sorted.begin(), sorted.end());

            // Gift lines: buying a listed product gives another one.
            QSet<int> withGift;
            // 15% of promotions get 1 to 3 gift attempts. A repeated reference product still uses
            // up its attempt. The gift may be any product, and its line carries a 100.00 discount.
            if (m_rng.percent(15)) {
                const int n = m_rng.range(1, 3);
                for (int g = 0; g < n; ++g) {
                    const int ref = m_rng.pick(sorted);
                    if (withGift.contains(ref))
                        continue;
                    withGift.insert(ref);
                    const int gift = m_rng.range(0, int(m_products.size()) - 1);
                    gifts.rows.append({m_products.at(gift).id, m_products.at(ref).id, id, money(10000), money(0), money(0), 0,
                        money(m_products.at(gift).sale), m_rng.range(1, 3)});
                }
            }

            for (int i : sorted) {
                const Product &p = m_products.at(i);
                // Each product gets 1 to 4 quantity bands, weighted 35, 25, 25 and 15.
                const int bands = 1 + m_rng.weighted({35, 25, 25, 15});
                static const int firsts[] = {1, 1, 1, 2, 3, 5, 6, 10};
                int start = p.multiple * m_rng.pick(firsts);
                // Mostly above the standard table's own discount, so that
                // the promotion beats the table.
                int discount = std::max(m_rng.range(6, 24) * 50, m_standardDiscount.at(i) + m_rng.range(4, 16) * 50);
                // 70% of lines have no term, the rest 28, 45 or 60 days. 15% carry a financial
                // discount of 0.50 to 2.00 in DESCONTO3.
                const int term = m_rng.percent(70) ? 0 : std::array{28, 45, 60}[m_rng.range(0, 2)];
                const int financial = m_rng.percent(85) ? 0 : m_rng.range(1, 4) * 50;
                const QString blockedMax = m_rng.percent(10) ? yes : no;
                const QVariant minimum = lineMinimum(p);
                // With multiple 2 and a first pick of 3, the start is 6; a draw of 4 gives next =
                // 14, so the band covers 6 to 13 and the next starts at 14. The last band's
                // maximum is 0 (open). The discount grows by 1.00 to 5.00 per band, up to 60.00.
                for (int b = 0; b < bands; ++b) {
                    const int next = start + p.multiple * m_rng.range(2, 12);
                    const int maximum = b == bands - 1 ? 0 : next - 1;
                    items.rows.append({p.id, id, withGift.contains(i) ? yes : no, money(discount), money(0), money(financial),
                        term, money(m_standardPrice.at(i)), minimum, QString::number(progressive++), blockedMax, start, maximum});
                    start = next;
                    discount = std::min(discount + m_rng.range(2, 10) * 50, 6000);
                }
            }
        }
    }

    // Only ST products get rows, one per listed state. ICMS is 12.00; IVA_INTERNO is base plus the
    // state's delta and IVA_EXTERNO is 5.20 more, so base 3305 in RJ gives 36.15 and 41.35. 10% of
    // products carry a reducer of 10.00 or 20.00.
    void makeTaxes()
    {
        struct StateTax
        {
            const char *uf;
            int internalRate; // hundredths of a percent
            int mvaDelta;
        };
        static const StateTax states[] = {{"MG", 1800, 0}, {"SP", 1800, 120}, {"RJ", 2200, 310}, {"ES", 1700, -150}, {"GO", 1900, 80}};
        static const int mvaBase[] = {3305, 3824, 4138}; // lists positive, negative, neutral
        Table &t = add("PRODUTOS_ST",
            "PRODUTO_ID,UF,ICMS,ICMS_INTERNO,IVA_EXTERNO,IVA_INTERNO,REDUTOR_EXTERNO,REDUTOR_EXTERNO_ICMS,REDUTOR_INTERNO,REDUTOR_INTERNO_ICMS");
        for (const Product &p : m_products) {
            if (!p.st)
                continue;
            const int base = m_rng.pick(mvaBase);
            const int reducer = m_rng.percent(90) ? 0 : std::array{1000, 2000}[m_rng.range(0, 1)];
            for (const StateTax &s : states) {
                const int mva = base + s.mvaDelta;
                t.rows.append({p.id, text(s.uf), money(1200), money(s.internalRate), money(mva + 520), money(mva), money(0),
                    money(0), money(reducer), money(0)});
            }
        }
    }

    void makeBlocks()
    {
        Table &t = add("BLOQUEIOS_GERAIS", "AUTORIZADO,CODIGO_ID,ORIGEM_ID,ORIGEM_TIPO,TIPO");
        QSet<QString> keys;
        while (t.rows.size() < m_size.blocks) {
            // Origins are products 70% of the time and makers, suppliers or groups 10% each. The
            // scope is customer, city or state, weighted 50/30/20 for products and 60/30/10
            // otherwise, with the code taken from a random customer.
            const int origin = m_rng.weighted({70, 10, 10, 10});
            QString originId;
            QString originKind;
            switch (origin) {
            case 0:
                originKind = QStringLiteral("PRODUTO");
                originId = m_products.at(m_rng.range(0, int(m_products.size()) - 1)).id;
                break;
            case 1:
                originKind = QStringLiteral("FABRICANTE");
                originId = QString::number(m_rng.range(1, m_size.makers));
                break;
            case 2:
                originKind = QStringLiteral("FORNECEDOR");
                originId = m_rng.pick(m_supplierIds);
                break;
            default:
                originKind = QStringLiteral("GRUPO_PRODUTO");
                originId = QString::number(m_rng.range(1, int(std::size(names::kGroups))));
                break;
            }
            const Customer &c = m_customers.at(m_rng.range(0, int(m_customers.size()) - 1));
            const int scope = origin == 0 ? m_rng.weighted({50, 30, 20}) : m_rng.weighted({60, 30, 10});
            const QString kind = std::array{QStringLiteral("CLIENTE"), QStringLiteral("CIDADE"), QStringLiteral("UF")}[scope];
            const QString code = scope == 0 ? c.id : scope == 1 ? c.cityId : c.uf;
            const QString key = code + u'|' + originId + u'|' + originKind + u'|' + kind;
            // A combination already drawn is redrawn, so the loop stops only at m_size.blocks
            // distinct rows. AUTORIZADO is "S" for 15% of them.
            if (keys.contains(key))
                continue;
            keys.insert(key);
            t.rows.append({QString::fromLatin1(m_rng.percent(85) ? "N" : "S"), code, originId, originKind, kind});
        }

        Table &b = add("PRODUTOS_BLO_CLIENTE", "CLIENTE_ID,PRODUTO_ID");
        QSet<QString> pairs;
        while (b.rows.size() < m_size.customerBlocks) {
            const QString c = m_customers.at(m_rng.range(0, int(m_customers.size()) - 1)).id;
            const QString p = m_products.at(m_rng.range(0, int(m_products.size()) - 1)).id;
            // Keyed "customer|product", so each pair appears once.
            if (pairs.contains(c + u'|' + p))
                continue;
            pairs.insert(c + u'|' + p);
            b.rows.append({c, p});
        }
    }

    void makeStock()
    {
        Table &stock = add("ESTOQUE", "PRODUTO_ID,QUANTIDADE");
        Table &back = add("ESTOQUE_NOVO", "PRODUTO_ID,QUANTIDADE,DATA_HORA_ATUALIZACAO");
        int backCount = 0;
        // At most max(6, products / 50) back-in-stock entries: 6 for the small set and 600 for the
        // large.
        const int backWanted = std::max(6, int(m_products.size()) / 50);
        for (const Product &p : m_products) {
            if (!p.hasStock)
                continue;
            stock.rows.append({p.id, p.stock});
            // ESTOQUE also gets zero and negative stock. The 4% draw happens only once the earlier
            // conditions hold, because && stops at the first false test.
            if (p.stock > 0 && backCount < backWanted && m_rng.percent(4)) {
                ++backCount;
                // Entries are updated 5 minutes to 47 hours before m_now (70%) or 3 to 6 days
                // before it.
                const int minutes = m_rng.percent(70) ? m_rng.range(5, 47 * 60) : m_rng.range(3 * 1440, 6 * 1440);
                back.rows.append({p.id, p.stock, m_now.addSecs(-60LL * minutes)});
            }
        }
    }

    void makeTitles()
    {
        Table &titles = add("TITULOS", "CLIENTE_ID,DOCUMENTO,EMISSAO,VALOR,VENCIMENTO");
        Table &pending = add("VENDAS_PENDENTES", "CLIENTE_ID,VALOR");
        // Invoice numbers start between 100000 and 150000 and grow by 1 to 40 per invoice, so they
        // stay distinct and rising across all customers.
        int invoice = 100000 + m_rng.range(0, 50000);
        for (const Customer &c : m_customers) {
            const int invoices = m_rng.weighted({35, 35, 20, 10});
            for (int n = 0; n < invoices; ++n) {
                invoice += m_rng.range(1, 40);
                const int parcels = m_rng.range(1, 3);
                const int issued = -m_rng.range(3, 110);
                // Totals run 150.00 to 12000.99. Each instalment is total / parcels in cents, and
                // integer division drops the remainder.
                const qint64 total = qint64(m_rng.range(150, 12000)) * 100 + m_rng.range(0, 99);
                for (int k = 1; k <= parcels; ++k) {
                    // Issued 100 days ago, instalment 2 falls due 44 days ago and is skipped,
                    // while instalment 3 falls due 16 days ago and is kept.
                    const QDate due = day(issued + 28 * k);
                    // Paid instalments are no longer open titles.
                    if (due < day(-40))
                        continue;
                    // Invoice 100123, instalment 2 of 3, becomes "000100123-2/3".
                    titles.rows.append({c.id, QStringLiteral("%1-%2/%3").arg(invoice, 9, 10, QLatin1Char('0')).arg(k).arg(parcels),
                        day(issued), money(total / parcels), due});
                }
            }
            // 35% of customers get a pending sale of 100.00 to 15000.99.
            if (m_rng.percent(35))
                pending.rows.append({c.id, money(qint64(m_rng.range(100, 15000)) * 100 + m_rng.range(0, 99))});
        }
    }

    void makeCampaigns()
    {
        Table &campaigns = add("DESC_ADICIONAL", "DESC_ID,DATA_FINAL,DATA_INICIAL,DESCONTO,DESCRICAO,PEDIDO_MINIMO,TODOS_REQUISITOS");
        Table &items = add("DESC_ADICIONAL_ITEM", "DESC_ID,CODIGO_ID,DESCONTO,TIPO");
        Table &blocked = add("DESC_ADICIONAL_ITEM_BLOQUEIO", "CODIGO_ID,TIPO");
        static const char *descriptions[] = {"Bônus de Fidelidade", "Campanha Fabricantes Parceiros",
            "Campanha sem itens (inativa)", "Bônus Pedido Grande", "Semana do Genérico", "Bônus Dermocosméticos",
            "Campanha Linha Infantil", "Bônus Regional"};
        const QString fab = QStringLiteral("FAB"), pro = QStringLiteral("PRO");
        for (int k = 0; k < m_size.campaigns; ++k) {
            const int id = k + 1;
            // 1: every product; 2: listed items; 3: limited to items but lists
            // none; 4: every product, higher tier; further ones list items.
            const bool all = k == 0 || k == 3;
            static const qint64 minimums[] = {150000, 80000, 50000, 500000, 120000, 200000, 100000, 300000};
            static const int discounts[] = {250, 300, 200, 150, 400, 350, 200, 250};
            // The arrays are indexed by k % 8, so campaigns past the eighth reuse them. A discount
            // of 250 is 2.50 and a minimum of 150000 is 1500.00.
            campaigns.rows.append({id, day(m_rng.range(5, 30)), day(-m_rng.range(0, 10)), money(discounts[k % 8]),
                text(descriptions[k % 8]), money(minimums[k % 8]), QString::fromLatin1(all ? "S" : "N")});
            // Campaigns 1 and 4 apply to every product and list no items; campaign 3 is limited to
            // items but gets none.
            if (all || k == 2)
                continue;
            QSet<QString> keys;
            // Campaign 2 draws 3 to 5 items and later ones 3 to 20. Repeats are skipped, so fewer
            // may remain. The FAB/PRO prefix keeps a maker and a product with the same code apart.
            const int n = m_rng.range(3, k == 1 ? 5 : 20);
            for (int i = 0; i < n; ++i) {
                const bool maker = m_rng.percent(40);
                const QString code = maker ? QString::number(m_rng.range(1, m_size.makers))
                                           : m_products.at(m_rng.range(0, int(m_products.size()) - 1)).id;
                if (keys.contains((maker ? fab : pro) + code))
                    continue;
                keys.insert((maker ? fab : pro) + code);
                items.rows.append({id, code, money(m_rng.percent(50) ? 0 : m_rng.range(2, 10) * 50), maker ? fab : pro});
            }
        }
        QSet<QString> keys;
        // Fills the blocked list up to campaignBlocks distinct entries, 30% of them makers.
        while (blocked.rows.size() < m_size.campaignBlocks) {
            const bool maker = m_rng.percent(30);
            const QString code = maker ? QString::number(m_rng.range(1, m_size.makers))
                                       : m_products.at(m_rng.range(0, int(m_products.size()) - 1)).id;
            if (keys.contains((maker ? fab : pro) + code))
                continue;
            keys.insert((maker ? fab : pro) + code);
            blocked.rows.append({code, maker ? fab : pro});
        }
    }

    // Makes sure, without drawing from the random sequence, that the
    // promotions, combos and bonus windows have something to show every
    // customer on the day of the data: the first four combos ("121" on) and
    // the first open promotion are for every customer and made of products
    // that nothing blocks or limits and that have stock; that promotion has
    // a product in two price bands and one whose line comes with a gift; the
    // second campaign lists a manufacturer and a product.
    void makeShowcase()
    {
        // Every table was added earlier, so these lookups find it, and no table is added here, so
        // the references stay valid.
        Table &products = *m_data.table(QStringLiteral("PRODUTOS"));
        Table &promoCustomers = *m_data.table(QStringLiteral("TABELA_PROMOCIONAL_CLIENTE"));
        Table &items = *m_data.table(QStringLiteral("TABELA_PROMOCIONAL_ITEM"));
        Table &gifts = *m_data.table(QStringLiteral("TABELA_PROMOCIONAL_ITEM_BRINDE"));
        const Table &blocks = *m_data.table(QStringLiteral("BLOQUEIOS_GERAIS"));
        const Table &customerBlocks = *m_data.table(QStringLiteral("PRODUTOS_BLO_CLIENTE"));
        Table &campaignItems = *m_data.table(QStringLiteral("DESC_ADICIONAL_ITEM"));

        QSet<QString> blockedOrigins, blockedProducts;
        // Collects every origin id of any kind and authorisation. A product is left out when any
        // of its product, maker, supplier or group ids equals one of them, even if that id belongs
        // to another kind.
        for (qsizetype i = 0; i < blocks.rows.size(); ++i)
            blockedOrigins.insert(blocks.value(i, QStringLiteral("ORIGEM_ID")).toString());
        for (qsizetype i = 0; i < customerBlocks.rows.size(); ++i)
            blockedProducts.insert(customerBlocks.value(i, QStringLiteral("PRODUTO_ID")).toString());
        // Products nothing blocks, with plenty of stock, in catalogue order.
        QStringList clean;
        QHash<QString, int> byId;
        for (qsizetype i = 0; i < products.rows.size(); ++i) {
            // Row i of PRODUTOS was built from m_products[i], so one index serves both.
            const Product &p = m_products.at(int(i));
            byId.insert(p.id, int(i));
            if (!p.hasStock || p.stock < 100 || p.limit != 0 || blockedProducts.contains(p.id))
                continue;
            bool blocked = false;
            for (const char *column : {"PRODUTO_ID", "FABRICANTE_ID", "FORNECEDOR_ID", "GRUPO_ID"})
                blocked = blocked || blockedOrigins.contains(products.value(i, QString::fromLatin1(column)).toString());
            if (!blocked)
                clean << p.id;
        }
        // With fewer than 12 usable products the data set is left as generated.
        if (clean.size() < 12)
            return;
        const QSet<QString> cleanSet(clean.begin(), clean.end());
        int nextClean = 0;
        // Walks `clean` round robin from a cursor shared by all calls, skipping ids in `avoid`; it
        // returns an empty string after a full pass finds nothing.
        auto takeClean = [&](const QSet<QString> &avoid) {
            for (int tries = 0; tries < clean.size(); ++tries) {
                const QString id = clean.at(nextClean++ % clean.size());
                if (!avoid.contains(id))
                    return id;
            }
            return QString();
        };

        const QStringList showcase{QStringLiteral("121"), QStringLiteral("122"), QStringLiteral("123"),
                                   QStringLiteral("124"), QStringLiteral("301")};
        const QSet<QString> showcaseSet(showcase.begin(), showcase.end());
        QList<QVariantList> keptLinks;
        // Dropping their customer links makes these promotions unlisted, which forUser treats as
        // meant for every customer; their price-table links stay.
        for (const QVariantList &row : promoCustomers.rows)
            if (!showcaseSet.contains(row.at(promoCustomers.column(QStringLiteral("TABELA_ID"))).toString()))
                keptLinks << row;
        promoCustomers.rows = keptLinks;

        const int cProduct = items.column(QStringLiteral("PRODUTO_ID"));
        const int cTable = items.column(QStringLiteral("TABELA_ID"));
        const int cQuantity = items.column(QStringLiteral("QUANTIDADE"));
        const int cMaximum = items.column(QStringLiteral("QUANTIDADE_MAXIMA"));
        // Combo lines: a product nothing blocks, its units within the stock
        // and the line's maximum.
        QHash<QString, QSet<QString>> inTable;
        // Products per promotion, kept up to date so a replacement never repeats a product already
        // in that promotion.
        for (const QVariantList &row : items.rows)
            inTable[row.at(cTable).toString()].insert(row.at(cProduct).toString());
        // Only combo lines are touched. A product outside `clean` is replaced, and the quantity is
        // clamped to the stock but kept at least 1. A maximum left below the quantity becomes 0,
        // meaning no maximum.
        for (QVariantList &row : items.rows) {
            const QString table = row.at(cTable).toString();
            if (!showcaseSet.contains(table) || table == QLatin1String("301"))
                continue;
            const QString product = row.at(cProduct).toString();
            if (!cleanSet.contains(product)) {
                const QString replacement = takeClean(inTable.value(table));
                inTable[table].remove(product);
                inTable[table].insert(replacement);
                row[cProduct] = replacement;
            }
            const int stock = m_products.at(byId.value(row.at(cProduct).toString())).stock;
            const int quantity = std::min(row.at(cQuantity).toInt(), stock);
            row[cQuantity] = std::max(1, quantity);
            if (row.at(cMaximum).toInt() != 0 && row.at(cMaximum).toInt() < row.at(cQuantity).toInt())
                row[cMaximum] = 0;
        }

        // The open promotion: one more product in two bands that beat the
        // standard table, and another whose line comes with a gift.
        const QString promotion = QStringLiteral("301");
        // Three distinct products: one not yet in promotion 301, a second that also differs from
        // it, and a gift that differs from both.
        const QString banded = takeClean(inTable.value(promotion));
        const QString withGift = takeClean(inTable.value(promotion) + QSet<QString>{banded});
        const QString gift = takeClean({banded, withGift});
        const QString no = QStringLiteral("N"), yes = QStringLiteral("S");
        const int index = byId.value(banded);
        const Product &p = m_products.at(index);
        const qint64 price = m_standardPrice.at(index);
        const int discount = m_standardDiscount.at(index);
        // With multiple 3, second is 30: the first band covers 3 to 29 and the second starts at 30
        // with no maximum. Their discounts beat the standard table's by 10.00 and 15.00.
        const int second = 10 * std::max(1, p.multiple);
        items.rows.append({banded, promotion, no, money(discount + 1000), money(0), money(0), 0, money(price), QVariant(),
                           QStringLiteral("9000001"), no, std::max(1, p.multiple), second - 1});
        items.rows.append({banded, promotion, no, money(discount + 1500), money(0), money(0), 0, money(price), QVariant(),
                           QStringLiteral("9000002"), no, second, 0});
        const int giftIndex = byId.value(withGift);
        items.rows.append({withGift, promotion, yes, money(m_standardDiscount.at(giftIndex) + 1000), money(0), money(0), 0,
                           money(m_standardPrice.at(giftIndex)), QVariant(), QStringLiteral("9000003"), no,
                           std::max(1, m_products.at(giftIndex).multiple), 0});
        // The gift comes free (100.00 discount), one unit per line, priced at its sale price.
        gifts.rows.append({gift, withGift, promotion, money(10000), money(0), money(0), 0,
                           money(m_products.at(byId.value(gift)).sale), 1});

        // The campaign on listed items names a manufacturer with products
        // and a product.
        const int cDesc = campaignItems.column(QStringLiteral("DESC_ID"));
        const int cKind = campaignItems.column(QStringLiteral("TIPO"));
        bool maker = false, product = false;
        // If campaign 2 lacks a maker item or a product item, it gets the banded product's maker
        // and the gift product at 3.50.
        for (const QVariantList &row : campaignItems.rows) {
            if (row.at(cDesc).toInt() != 2)
                continue;
            maker = maker || row.at(cKind).toString() == QLatin1String("FAB");
            product = product || row.at(cKind).toString() == QLatin1String("PRO");
        }
        if (!maker)
            campaignItems.rows.append({2, QString::number(p.maker + 1), money(0), QStringLiteral("FAB")});
        if (!product)
            campaignItems.rows.append({2, gift, money(350), QStringLiteral("PRO")});
    }

    Rng m_rng;
    Sizes m_size;
    QDate m_today;
    QDateTime m_now;
    DataSet m_data;
    QStringList m_makerNames;
    QStringList m_supplierIds;
    QStringList m_tableIds;
    QList<Product> m_products;
    // Entry m is the list of m_products positions whose maker index is m.
    QList<QList<int>> m_makerProducts;
    QList<qint64> m_standardPrice; // price and first discount in table "1"
    QList<int> m_standardDiscount;
    QList<Customer> m_customers;
    // Every EAN and formatted CNPJ handed out so far, so that ean13 and cnpj never repeat one.
    QSet<QString> m_eans;
    QSet<QString> m_cnpjs;
};

} // namespace

DataSet generate(Scale scale, quint32 seed, const QDate &today)
{
    // Each call builds a fresh generator, so the same scale, seed and day always give the same
    // data set.
    return Generator(scale, seed, today).run();
}

} // namespace quorvel::demo
