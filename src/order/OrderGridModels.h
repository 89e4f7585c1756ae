#pragma once

#include "order/PricingEngine.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QVector>

namespace quorvel::order {

// Rows of the product grid or of the in-order grid: engine products in the
// order the engine listed them, every field computed by the engine. Rows
// listed before the engine was cleared or loaded again show nothing and
// cannot be edited until they are listed again (a view may still ask for an
// index it holds, e.g. an open editor committing when the focus moves).
class OrderGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        ColImagem,
        ColTributacao,
        ColCodigoBarra,
        ColNomeProduto,
        ColFabricante,
        ColEst,
        ColEstoq,
        ColPrazo,
        ColEmbalagem,
        ColPmc,
        ColPreco,
        ColDesconto,
        ColValorSt,
        ColTotalSt,
        ColPrecoLiquido,
        ColQuantidade,
        ColTotalLiquido,
        // Not shown.
        ColProdutoId,
        ColComboMark,
        ColCombo,
        ColPromocao,
        ColTotalLiqEstoque,
        ColDescontoFin,
        ColDataHoraAlteracao,
        ColCalculoPrazo,
        ColumnCount
    };

    enum Role {
        EngineIndexRole = Qt::UserRole + 1,
        SortRole,       // numbers as numbers, for sorting proxies
        StockLevelRole, // 0 none, 1 low (1 to 10), 2 in stock
        ComboRole,      // COMBO is 'S' (the "Abrir Combo" button)
        ComboItemRole,  // the row is a combo item
    };

    // What decides which columns show.
    struct Visibility
    {
        bool customerSt = false; // CLIENTES.ST = 'S'
        bool verEstoque = false; // VER_ESTOQUE
        int fontSize = 10;
        bool pictures = false; // an image store is set: the "Img" column opens the product's picture
    };
    static bool isColumnHidden(GridKind kind, int column, const Visibility &visibility);

    OrderGridModel(const PricingEngine *engine, GridKind kind, QObject *parent = nullptr);

    GridKind kind() const { return m_kind; }

    // Replaces the rows (engine indexes).
    void setRows(const QVector<int> &indexes);
    void clearRows() { setRows({}); }
    // The product grid lists what `query` selects; the in-order grid lists
    // the engine's working order.
    void list(const ProductQuery &query);
    void listInOrder();
    // One product was re-priced: its row (if listed) is repainted.
    void productChanged(int engineIndex);
    // Every row may have changed (working order re-read, combos changed).
    void allChanged();

    // -1 for a row not listed, or listed from an engine that has since been
    // cleared or loaded again.
    int engineIndex(int row) const;
    int rowOf(int engineIndex) const;
    // The rows were listed from the engine as it is now loaded.
    bool current() const { return m_generation == m_engine->generation(); }
    const QVector<int> &rows() const { return m_rows; }

    void setFocusedRow(int row);
    int focusedRow() const { return m_focusedRow; }
    void setFontSize(int points);
    int fontSize() const { return m_font.pointSize(); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A quantity typed in the grid is not written here: the quantity rules
    // decide what happens to it. The model only reports it.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    static QString caption(int column);

Q_SIGNALS:
    void quantityEdited(int engineIndex, const QString &text);

private:
    QVariant display(int engineIndex, int column) const;
    QVariant sortValue(int engineIndex, int column) const;

    const PricingEngine *m_engine;
    GridKind m_kind;
    QVector<int> m_rows;
    QHash<int, int> m_rowOf;
    quint64 m_generation = 0; // the engine's when the rows were listed
    int m_focusedRow = -1;
    QFont m_font;
};

// The promotion-range panel: "Min", "Max", "%Desc", "Preço".
class PromotionRangeModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { ColMin, ColMax, ColDesconto, ColPreco, ColumnCount };

    explicit PromotionRangeModel(QObject *parent = nullptr);

    void setRanges(const QVector<RangeRow> &rows);
    const QVector<RangeRow> &ranges() const { return m_rows; }
    // The quantity being typed (or the row's quantity when editing began);
    // positions the list on the applicable range and lights the rows up.
    void setQuantity(std::optional<qint64> quantity);
    int positionedRow() const { return m_positioned; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QVector<RangeRow> m_rows;
    std::optional<qint64> m_quantity;
    int m_positioned = -1;
};

// Colours of the grids.
QColor toneColor(RowTone tone);
inline const QColor kFocusedNameBackground(252, 220, 130);

} // namespace quorvel::order
