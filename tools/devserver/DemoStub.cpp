// A small built-in data set, used until the demo data library is part of
// the build. It has the shape the server answers with (every synchronised
// table, the server's columns in the server's order) and the three demo
// users, but only a handful of rows.
#include "ServerData.h"

#include <QSet>

#include <random>

namespace quorvel::devserver {

namespace {

// Appends the two check digits of a CNPJ to twelve digits. Each digit is a weighted sum of the
// digits so far, taken mod 11; a remainder of 0 or 1 gives 0 and any other r gives 11 - r. The
// input must be exactly twelve digits, since the weight lists have 12 and 13 entries. For
// "112224340001" the first sum is 116, 116 mod 11 = 6, so the digit is 5; the second sum is 130,
// 130 mod 11 = 9, so the digit is 2, giving "11222434000152".
QString cnpjWithCheckDigits(const QString &twelve)
{
    auto digit = [](const QString &base, const QList<int> &weights) {
        int sum = 0;
        for (qsizetype i = 0; i < base.size(); ++i)
            sum += base.at(i).digitValue() * weights.at(i);
        const int r = sum % 11;
        return r < 2 ? 0 : 11 - r;
    };
    QString s = twelve;
    s += QString::number(digit(s, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    // The second digit is computed over the twelve digits plus the first check digit, which is why
    // its weight list is one entry longer.
    s += QString::number(digit(s, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    return s;
}

// Creates an empty table whose columns are the comma-separated names, in order. Rows are plain
// value lists matched to these columns by position, so every row below must follow this order.
demo::Table makeTable(const char *name, const char *columns)
{
    demo::Table t;
    t.name = QString::fromLatin1(name);
    t.columns = QString::fromLatin1(columns).split(QLatin1Char(','));
    return t;
}

// Turns whole cents into a decimal amount, e.g. 30000 into 300.0. The percentages below are worked
// out in integer cents first and converted only here.
QVariant money(qint64 cents)
{
    return QVariant(double(cents) / 100.0);
}

// Position of a column by name, or -1 when the table has no such column. The row filter relies on
// the -1 to tell whether a table is tied to customers.
int columnOf(const demo::Table &t, const char *name)
{
    return int(t.columns.indexOf(QString::fromLatin1(name)));
}

// Cuts the full data set down to what one user may see. It first gathers the user's customers, the
// states they are in, the price tables linked to them and the promotions open to them, then keeps
// each table's rows by whichever of those sets applies. A user id not in users gives an empty
// customer set, so every customer-bound table comes out empty; tables that match no rule are
// copied whole.
demo::DataSet selectStub(const demo::DataSet &all, const QString &userId, const QList<ServerUser> &users, const QDate &today)
{
    const ServerUser *user = nullptr;
    // There is no break, so if two users share an id the last one wins.
    for (const ServerUser &u : users)
        if (u.id == userId)
            user = &u;
    demo::DataSet out;
    // Every later filter looks up ids in these sets as text, reading the row values with toString.
    const QSet<QString> customers = user ? QSet<QString>(user->customerIds.begin(), user->customerIds.end()) : QSet<QString>();
    QSet<QString> states;
    QSet<QString> priceTables;
    // States come from the UF column of the user's customers; they decide which ESTADOS and
    // PRODUTOS_ST rows are kept.
    if (const demo::Table *c = findTable(all, QStringLiteral("CLIENTES")))
        for (const QVariantList &row : c->rows)
            if (customers.contains(row.at(columnOf(*c, "CLIENTE_ID")).toString()))
                states.insert(row.at(columnOf(*c, "UF")).toString());
    // The user's price tables are the ones TABELA_PRECO_CLIENTE links to any of the user's
    // customers.
    if (const demo::Table *tc = findTable(all, QStringLiteral("TABELA_PRECO_CLIENTE")))
        for (const QVariantList &row : tc->rows)
            if (customers.contains(row.at(columnOf(*tc, "CLIENTE_ID")).toString()))
                priceTables.insert(row.at(columnOf(*tc, "TABELA_ID")).toString());
    QSet<QString> promotions;
    // A promotion is open to the user when it is current today and either
    // TABELA_PROMOCIONAL_CLIENTE never lists it (open to all) or lists it for one of the user's
    // customers. With the data built below, the active user (customers 1-4) gets P1 (unlisted) and
    // P2 (listed for customer 1). P3 has ended, and P4 is listed only for customer 5, so the
    // blocked user gets P1 and P4.
    if (const demo::Table *p = findTable(all, QStringLiteral("TABELA_PROMOCIONAL"))) {
        const demo::Table *pc = findTable(all, QStringLiteral("TABELA_PROMOCIONAL_CLIENTE"));
        for (const QVariantList &row : p->rows) {
            const QString id = row.at(columnOf(*p, "TABELA_ID")).toString();
            // Both ends are inclusive, so a promotion that starts or ends today still counts.
            if (row.at(columnOf(*p, "DATA_INICIAL")).toDate() > today || row.at(columnOf(*p, "DATA_FINAL")).toDate() < today)
                continue;
            bool listed = false;
            bool mine = false;
            // listed records whether the promotion has any client link at all; mine records
            // whether one of those links is to the user's customer.
            for (const QVariantList &c : pc->rows)
                if (c.at(columnOf(*pc, "TABELA_ID")).toString() == id) {
                    listed = true;
                    mine = mine || customers.contains(c.at(columnOf(*pc, "CLIENTE_ID")).toString());
                }
            if (!listed || mine)
                promotions.insert(id);
        }
    }
    // Each table is copied with its columns and filtered row by row. Tables keep their order, and
    // an emptied table still appears, so the answer has every table even when none of its rows are
    // the user's.
    for (const demo::Table &t : all.tables) {
        demo::Table copy = t;
        copy.rows.clear();
        // These positions are looked up once per table and are -1 where the column is absent; only
        // the CLIENTE_ID test depends on that.
        const int customer = columnOf(t, "CLIENTE_ID");
        const int uf = columnOf(t, "UF");
        const int table = columnOf(t, "TABELA_ID");
        for (const QVariantList &row : t.rows) {
            bool keep = true;
            // The branches are tried in this order, so a table with a CLIENTE_ID column is
            // filtered by customer even when its name matches a later rule. PARAMETROS, tested
            // first, keeps only the user's own row.
            if (t.name == QLatin1String("PARAMETROS"))
                keep = row.at(columnOf(t, "USUARIO_ID")).toString() == userId;
            else if (customer >= 0)
                keep = customers.contains(row.at(customer).toString());
            else if (t.name == QLatin1String("ESTADOS") || t.name == QLatin1String("PRODUTOS_ST"))
                keep = states.contains(row.at(uf).toString());
            else if (t.name == QLatin1String("TABELA_PRECO") || t.name == QLatin1String("TABELA_PRECO_ITEM")
                     || t.name == QLatin1String("GRUPO_PRODUTO_PRAZO"))
                keep = priceTables.contains(row.at(table).toString());
            else if (t.name == QLatin1String("TABELA_PROMOCIONAL_TABELA"))
                keep = priceTables.contains(row.at(table).toString())
                       && promotions.contains(row.at(columnOf(t, "TABELA_PROMOCIONAL_ID")).toString());
            else if (t.name.startsWith(QLatin1String("TABELA_PROMOCIONAL")))
                keep = promotions.contains(row.at(table).toString());
            else if (t.name == QLatin1String("BLOQUEIOS_GERAIS"))
                keep = row.at(columnOf(t, "AUTORIZADO")).toString() == QLatin1String("X")
                       || customers.contains(row.at(columnOf(t, "CODIGO_ID")).toString());
            if (keep)
                copy.rows << row;
        }
        // TABELA_PROMOCIONAL_CLIENTE has already passed the customer filter above. Its rows are
        // now also cut to the promotions open to the user, using the TABELA_ID position found at
        // the top of the loop. For the blocked user, the row linking customer 5 to P4 stays
        // because P4 is current.
        if (t.name == QLatin1String("TABELA_PROMOCIONAL_CLIENTE")) {
            demo::Table filtered = copy;
            filtered.rows.clear();
            for (const QVariantList &row : copy.rows)
                if (promotions.contains(row.at(table).toString()))
                    filtered.rows << row;
            copy = filtered;
        }
        out.tables << copy;
    }
    return out;
}

} // namespace

// Builds a fixed small data set with dates placed around today: three users, six customers, four
// manufacturers, a product list, and a few price tables, promotions, blocks, bills and discounts.
// All random values come from one generator seeded with seed, so the same seed and date give the
// same data. Per-user selection is done by selectStub.
ServerData makeServerData(demo::Scale scale, quint32 seed, const QDate &today)
{
    std::mt19937 rng(seed);
    // Inclusive on both ends: range(20, 60) takes rng() modulo 41 and adds 20.
    auto range = [&](int lo, int hi) { return lo + int(rng() % quint32(hi - lo + 1)); };
    // Large scale gives 3000 products and any other scale gives 40; product ids run upwards from
    // 1001.
    const int products = scale == demo::Scale::Large ? 3000 : 40;

    ServerData sd;
    sd.today = today;
    const QStringList ufs = {QStringLiteral("DF"), QStringLiteral("GO"), QStringLiteral("GO"), QStringLiteral("DF"),
                             QStringLiteral("MG"), QStringLiteral("GO")};
    for (int i = 0; i < 3; ++i) {
        ServerUser u;
        // Each id is the user's number padded with zeros to ten digits, e.g. "0000000001".
        u.id = QStringLiteral("%1").arg(i + 1, 10, 10, QLatin1Char('0'));
        u.name = QStringList{QStringLiteral("Ana Representante"), QStringLiteral("Bruno Bloqueado"),
                             QStringLiteral("Carla Inativa")}
                     .at(i);
        // Statuses by position: S for the active user, B for the blocked one, N for the inactive
        // one.
        u.status = QStringList{QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("N")}.at(i);
        // Depends on the seed: with seed 42, the second user (i = 1) gets 1000 + 37 + 42, i.e.
        // "AUT1079".
        u.authentication = QStringLiteral("AUT%1").arg(1000 + i * 37 + int(seed % 100));
        sd.users << u;
    }
    // Customers 1-4 belong to the active user; 5 to the blocked one; 6 to the
    // inactive one. Customer 1 is also a pharmacy installation of its own
    // (its CNPJ logs in as the active user).
    demo::Table clientes = makeTable("CLIENTES", "CLIENTE_ID,BAIRRO,CIDADE,CIDADE_ID,CNPJ,DATA_ALVARA,DATA_ANVISA,"
                                                 "DATA_VIGILANCIA,ENDERECO,LIMITE_CREDITO,PRAZO_MEDIO_MAXIMO,RAZAO_SOCIAL,ST,UF");
    for (int c = 1; c <= 6; ++c) {
        const QString id = QString::number(c);
        // The base is 11222333 + c*101, padded to eight digits, followed by "0001", with the check
        // digits appended; c = 1 gives "11222434000152".
        const QString cnpj = cnpjWithCheckDigits(QStringLiteral("%1").arg(11222333 + c * 101, 8, 10, QLatin1Char('0'))
                                                 + QStringLiteral("0001"));
        // Values follow the column list position by position. The credit limit (5,000.00 to
        // 20,000.00) and the longest mean term (20 to 60) come from the seeded generator, and ST
        // is S for odd customers and N for even ones.
        clientes.rows << QVariantList{id, QStringLiteral("Centro"), QStringLiteral("Cidade %1").arg(c), QString::number(5300100 + c),
                                      cnpj, today.addYears(1), today.addMonths(8), today.addMonths(c), QStringLiteral("Rua %1, %2").arg(c).arg(c * 10),
                                      money(range(500000, 2000000)), range(20, 60), QStringLiteral("Farmácia d'Oeste %1 Ltda").arg(c),
                                      c % 2 ? QStringLiteral("S") : QStringLiteral("N"), ufs.at(c - 1)};
        // An index into sd.users, in the order the users were appended above.
        const int owner = c <= 4 ? 0 : c == 5 ? 1 : 2;
        sd.users[owner].customerIds << id;
        // Only customers 1, 5 and 6 add a CNPJ, so each user ends up with exactly one.
        if (c == 1 || c == 5 || c == 6)
            sd.users[owner].cnpjs << cnpj;
    }
    demo::Table parametros = makeTable(
        "PARAMETROS",
        "ID,VALOR_MINIMO_PED_PARAM,VALOR_MINIMO_PEDIDO,VALOR_MINIMO_PAR_PARAM,VALOR_MINIMO_PARCELAS,EXIRGE_PEDIDO_MINIMO,"
        "ESTOQUE_ZERADO,VER_ESTOQUE,PERC_EMB_PADRAO,PRAZO_PARAM,PRAZO,QTDE_PARCELAS,PRAZO_TIPO,PRAZO_MULTIPLO,PRAZO_LIMITE,"
        "CAMPOS_DEFAULT,RESPEITA_PRECO_MIN_PRODUTO,UF,CONEXAO_REMOTA,CATALOGO,PORTIFOLIO,LINK_CATALOGO,QTD_ESTOQUE_POPUP,"
        "USUARIO_ID,VINCULO_PROM_TABELA_TIPO,VINCULO_PROM_TABELA,TABELA_PROMO_BRINDE_SEPARADA,PROPORCAO_BRINDE,"
        "DIF_DATA_INICIAL_PROMO,DIF_DATA_FINAL_PROMO,NOME_USUARIO,EMPRESA,STATUS,COR_PADRAO,COR_BACKGROUND,"
        "TABELA_PROMO_COMBO_SEPARADA,VARIOS_COMBOS");
    // One parameter row per user, told apart by USUARIO_ID (the 24th column); selectStub keeps
    // only the requesting user's row. The name and status columns repeat the user's own.
    for (const ServerUser &u : sd.users)
        parametros.rows << QVariantList{QStringLiteral("1"), QStringLiteral("S"), money(30000), QStringLiteral("S"), money(10000),
                                        QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("S"), money(8000), QStringLiteral("S"),
                                        money(6000), 6, QStringLiteral("N"), 7, 120, QStringLiteral("N"), QStringLiteral("S"),
                                        QStringLiteral("DF"), QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("S"), QString(),
                                        10, u.id, QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("N"), 0, 0,
                                        u.name, QStringLiteral("Brenvale Distribuidora"), u.status, QStringLiteral("clWhite"),
                                        QStringLiteral("clWhite"), QStringLiteral("N"), QStringLiteral("S")};

    demo::Table categoria = makeTable("CATEGORIA", "CATEGORIA_ID,NOME_CATEGORIA");
    demo::Table fabricante = makeTable("FABRICANTE", "FABRICANTE_ID,NOME_FABRICANTE");
    demo::Table grupo = makeTable("GRUPO_PRODUTO", "GRUPO_ID,NOME_GRUPO");
    // Four rows of each, with ids "1" to "4"; the manufacturer, category and group ids of the
    // products below stay within that range.
    for (int i = 1; i <= 4; ++i) {
        categoria.rows << QVariantList{QString::number(i), QStringLiteral("Categoria %1").arg(i)};
        fabricante.rows << QVariantList{QString::number(i), QStringLiteral("Laboratório %1").arg(i)};
        grupo.rows << QVariantList{QString::number(i), QStringLiteral("Grupo %1").arg(i)};
    }
    demo::Table estados = makeTable("ESTADOS", "UF,ESTADO");
    estados.rows << QVariantList{QStringLiteral("DF"), QStringLiteral("Distrito Federal")}
                 << QVariantList{QStringLiteral("GO"), QStringLiteral("Goiás")}
                 << QVariantList{QStringLiteral("MG"), QStringLiteral("Minas Gerais")};

    demo::Table produtos = makeTable("PRODUTOS", "PRODUTO_ID,CATEGORIA_ID,CODIGO_BARRA,EMBALAGEM_PADRAO,FABRICANTE_ID,NOME_FABRICANTE,"
                                                 "FERIR_PRECO_MINIMO,FORNECEDOR_ID,GRUPO_ID,MULTIPLO_VENDA,NOME_PRODUTO,PMC,PRECO,"
                                                 "PRECO_FABRICA,PRECO_MINIMO,PRECO_VENDA,PRINCIPIO_ATIVO,QUANTIDADE_LIMITE_VENDA,"
                                                 "REFERENCIA,TRIBUTACAO");
    demo::Table estoque = makeTable("ESTOQUE", "PRODUTO_ID,QUANTIDADE");
    demo::Table st = makeTable("PRODUTOS_ST", "PRODUTO_ID,UF,ICMS,ICMS_INTERNO,IVA_EXTERNO,IVA_INTERNO,REDUTOR_EXTERNO,"
                                              "REDUTOR_EXTERNO_ICMS,REDUTOR_INTERNO,REDUTOR_INTERNO_ICMS");
    demo::Table precoItem = makeTable("TABELA_PRECO_ITEM", "PRODUTO_ID,TABELA_ID,DESCONTO1,DESCONTO2,DESCONTO3,PRAZO,PRECO,PRECO_MINIMO");
    // Product p gets id 1000 + p, so p = 1 is "1001". Its base price is drawn in cents, from 3.00
    // to 250.00.
    for (int p = 1; p <= products; ++p) {
        const QString id = QString::number(1000 + p);
        // 1 + p % 4 cycles through 2, 3, 4, 1, so every product points to one of the four
        // manufacturers. The same value serves as the supplier, and the same formula gives the
        // category and group.
        const int maker = 1 + p % 4;
        const qint64 price = range(300, 25000);
        // Prices are derived from the base in whole cents with integer division: a base of 999
        // gives a PMC of 999*13/10 = 1298, a factory price of 899, a minimum of 799 and a sale
        // price of 999. Every fifth product is packed by 12, every seventh is sold in multiples of
        // 2, every eleventh has a sale limit of 5, and multiples of 3 are taxed S instead of T.
        produtos.rows << QVariantList{id, QString::number(1 + p % 4), QStringLiteral("789%1").arg(1000000000 + p),
                                      p % 5 == 0 ? 12 : 1, QString::number(maker), QStringLiteral("Laboratório %1").arg(maker),
                                      QStringLiteral("N"), QString::number(maker), QString::number(1 + p % 4), p % 7 == 0 ? 2 : 1,
                                      QStringLiteral("PRODUTO %1 %2MG").arg(p).arg(p * 5), money(price * 13 / 10), money(price),
                                      money(price * 9 / 10), money(price * 8 / 10), money(price), QStringLiteral("PRINCÍPIO %1").arg(p % 9),
                                      p % 11 == 0 ? 5 : 0, QStringLiteral("REF-%1").arg(p), p % 3 ? QStringLiteral("T") : QStringLiteral("S")};
        // Every sixth product has no stock; the others have 1 to 300 units.
        estoque.rows << QVariantList{id, p % 6 == 0 ? 0 : range(1, 300)};
        // Only every third product has tax substitution rows, one for each of the three states.
        for (const QString &uf : {QStringLiteral("DF"), QStringLiteral("GO"), QStringLiteral("MG")})
            if (p % 3 == 0)
                st.rows << QVariantList{id, uf, money(1800), money(1700), money(3500), money(3300), money(0), money(0), money(0), money(0)};
        // Each product has an item in both price tables. Table 2 charges 5% more in whole cents (a
        // base of 2000 gives 2100), and every fourth product gets a first discount of 5.00.
        for (const char *t : {"1", "2"})
            precoItem.rows << QVariantList{id, QString::fromLatin1(t), money(p % 4 == 0 ? 500 : 0), money(0), money(0), 0,
                                           money(price + (t[0] == '2' ? price / 20 : 0)), money(price * 8 / 10)};
    }
    demo::Table tabela = makeTable("TABELA_PRECO", "TABELA_ID,CONDICAO_PGTO,NOME_TABELA,PRIORIDADE,RESPEITA_PRECO_MIN_PRODUTO,VALOR_MINIMO");
    tabela.rows << QVariantList{QStringLiteral("1"), QStringLiteral("P"), QStringLiteral("TABELA DF"), 1, QStringLiteral("S"), money(20000)}
                << QVariantList{QStringLiteral("2"), QStringLiteral("V"), QStringLiteral("TABELA GO"), 0, QStringLiteral("N"), money(0)};
    demo::Table tabelaCliente = makeTable("TABELA_PRECO_CLIENTE", "CLIENTE_ID,TABELA_ID");
    // Customers 1-3 use price table 1; customers 4-6 use price table 2.
    for (int c = 1; c <= 6; ++c)
        tabelaCliente.rows << QVariantList{QString::number(c), c <= 3 ? QStringLiteral("1") : QStringLiteral("2")};
    demo::Table grupoPrazo = makeTable("GRUPO_PRODUTO_PRAZO", "GRUPO_ID,PRAZO,TABELA_ID");
    grupoPrazo.rows << QVariantList{QStringLiteral("1"), 28, QStringLiteral("1")} << QVariantList{QStringLiteral("2"), 56, QStringLiteral("2")};

    demo::Table promo = makeTable("TABELA_PROMOCIONAL", "TABELA_ID,CONDICAO_PGTO,DATA_FINAL,DATA_INICIAL,NOME_TABELA,RESPEITA_PRECO_MIN_PRODUTO,TIPO");
    // Dates are relative to today: P1 and P2 are current, P3 ended yesterday, and P4 starts today.
    // selectStub's inclusive date test keeps P4 and drops P3.
    promo.rows << QVariantList{QStringLiteral("P1"), QStringLiteral("P"), today.addDays(20), today.addDays(-5), QStringLiteral("PROMOÇÃO GERAL"), QStringLiteral("N"), QStringLiteral("A")}
               << QVariantList{QStringLiteral("P2"), QStringLiteral("P"), today.addDays(10), today.addDays(-1), QStringLiteral("PACOTE FECHADO"), QStringLiteral("S"), QStringLiteral("F")}
               << QVariantList{QStringLiteral("P3"), QStringLiteral("P"), today.addDays(-1), today.addDays(-30), QStringLiteral("ENCERRADA"), QStringLiteral("S"), QStringLiteral("A")}
               << QVariantList{QStringLiteral("P4"), QStringLiteral("V"), today.addDays(30), today, QStringLiteral("SÓ GOIÁS"), QStringLiteral("S"), QStringLiteral("C")};
    demo::Table promoCliente = makeTable("TABELA_PROMOCIONAL_CLIENTE", "CLIENTE_ID,TABELA_ID");
    // P2 is limited to customer 1 and P4 to customer 5; P1 and P3 are unlisted and so are open to
    // every customer.
    promoCliente.rows << QVariantList{QStringLiteral("1"), QStringLiteral("P2")} << QVariantList{QStringLiteral("5"), QStringLiteral("P4")};
    demo::Table promoItem = makeTable("TABELA_PROMOCIONAL_ITEM", "PRODUTO_ID,TABELA_ID,BRINDE,DESCONTO1,DESCONTO2,DESCONTO3,PRAZO,PRECO,"
                                                                 "PRECO_MINIMO,PROGRESSIVO_ID,QTD_MAX_BLOQUEADA,QUANTIDADE,QUANTIDADE_MAXIMA");
    demo::Table brinde = makeTable("TABELA_PROMOCIONAL_ITEM_BRINDE", "PRODUTO_ID,PRODUTO_REF_ID,TABELA_ID,DESCONTO1,DESCONTO2,DESCONTO3,PRAZO,PRECO,QUANTIDADE");
    // Every promotion gets the same three items, products 1003, 1006 and 1009 (1000 + 3i), so even
    // the 40 products of the small scale cover them.
    for (const QString &p : {QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3"), QStringLiteral("P4")})
        for (int i = 1; i <= 3; ++i) {
            const QString product = QString::number(1000 + i * 3);
            promoItem.rows << QVariantList{product, p, QStringLiteral("N"), money(1000), money(0), money(0), 0, money(900 + i * 100),
                                           money(800), QString::number(i), QStringLiteral("N"), i * 2, i * 20};
            // Only the first item carries a gift: product 1002, given with product 1003.
            if (i == 1)
                brinde.rows << QVariantList{QString::number(1000 + 2), product, p, money(10000), money(0), money(0), 0, money(1), 1};
        }
    demo::Table promoTabela = makeTable("TABELA_PROMOCIONAL_TABELA", "TABELA_ID,TABELA_PROMOCIONAL_ID");
    promoTabela.rows << QVariantList{QStringLiteral("1"), QStringLiteral("P1")} << QVariantList{QStringLiteral("1"), QStringLiteral("P2")}
                     << QVariantList{QStringLiteral("2"), QStringLiteral("P4")};

    demo::Table bloqueios = makeTable("BLOQUEIOS_GERAIS", "AUTORIZADO,CODIGO_ID,ORIGEM_ID,ORIGEM_TIPO,TIPO");
    // The X row is kept for every user; the rows for customers 2 and 5 are kept only for the users
    // who own those customers.
    bloqueios.rows << QVariantList{QStringLiteral("X"), QStringLiteral("0"), QStringLiteral("1001"), QStringLiteral("PRODUTO"), QStringLiteral("GERAL")}
                   << QVariantList{QStringLiteral("N"), QStringLiteral("2"), QStringLiteral("1002"), QStringLiteral("PRODUTO"), QStringLiteral("CLIENTE")}
                   << QVariantList{QStringLiteral("N"), QStringLiteral("5"), QStringLiteral("1003"), QStringLiteral("PRODUTO"), QStringLiteral("CLIENTE")};
    demo::Table bloCliente = makeTable("PRODUTOS_BLO_CLIENTE", "CLIENTE_ID,PRODUTO_ID");
    // Product 1004 is blocked for customers 3 and 6.
    bloCliente.rows << QVariantList{QStringLiteral("3"), QStringLiteral("1004")} << QVariantList{QStringLiteral("6"), QStringLiteral("1004")};
    demo::Table titulos = makeTable("TITULOS", "CLIENTE_ID,DOCUMENTO,EMISSAO,VALOR,VENCIMENTO");
    demo::Table vendas = makeTable("VENDAS_PENDENTES", "CLIENTE_ID,VALOR");
    for (int c = 1; c <= 6; ++c) {
        // One bill per customer, due 5c - 10 days from today: customer 1's fell due five days ago,
        // customer 2's is due today, and the rest fall due later.
        titulos.rows << QVariantList{QString::number(c), QStringLiteral("NF%1-1").arg(c), today.addDays(-40), money(range(1000, 90000)), today.addDays(-10 + c * 5)};
        vendas.rows << QVariantList{QString::number(c), money(range(0, 50000))};
    }
    demo::Table desc = makeTable("DESC_ADICIONAL", "DESC_ID,DATA_FINAL,DATA_INICIAL,DESCONTO,DESCRICAO,PEDIDO_MINIMO,TODOS_REQUISITOS");
    desc.rows << QVariantList{1, today.addDays(15), today.addDays(-2), money(300), QStringLiteral("BÔNUS DE VERÃO"), money(50000), QStringLiteral("N")};
    demo::Table descItem = makeTable("DESC_ADICIONAL_ITEM", "DESC_ID,CODIGO_ID,DESCONTO,TIPO");
    descItem.rows << QVariantList{1, QStringLiteral("1"), money(200), QStringLiteral("FABRICANTE")} << QVariantList{1, QStringLiteral("1005"), money(500), QStringLiteral("PRODUTO")};
    demo::Table descBloq = makeTable("DESC_ADICIONAL_ITEM_BLOQUEIO", "CODIGO_ID,TIPO");
    descBloq.rows << QVariantList{QStringLiteral("1006"), QStringLiteral("PRODUTO")};

    // The tables keep this order in every per-user selection, since selectStub copies them in
    // sequence.
    sd.data.tables = {parametros, bloqueios, categoria, clientes, estados, fabricante, grupo, grupoPrazo, bloCliente, st, tabela,
                      tabelaCliente, precoItem, promo, promoCliente, promoItem, brinde, promoTabela, titulos, vendas, produtos,
                      estoque, descItem, descBloq, desc};
    // The lambda holds its own copies of the users and the date, so it does not depend on sd once
    // sd is returned.
    const QList<ServerUser> users = sd.users;
    sd.selectForUser = [users, today](const demo::DataSet &all, const QString &userId) { return selectStub(all, userId, users, today); };
    return sd;
}

} // namespace quorvel::devserver
