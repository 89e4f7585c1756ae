#pragma once

#include "order/PricingEngine.h"

#include <QFrame>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;

namespace quorvel::order {

// The order window's filters: manufacturers, categories, the five checks,
// the search box ("Pesquisa") and the grid font ("Fonte Grid"). It fills a
// product query from what is checked; the window runs it.
class OrderFiltersPanel : public QFrame
{
    Q_OBJECT

public:
    explicit OrderFiltersPanel(QWidget *parent = nullptr);

    void setNames(const QStringList &manufacturers, const QStringList &categories);
    // A query of the given kind with the filters as checked.
    ProductQuery query(ProductQuery::Type type, const QString &value) const;

    QString searchText() const;
    void setSearchText(const QString &text);
    // A letter typed elsewhere continues the search text here.
    void appendToSearch(const QString &text);
    void focusSearch(bool selectAll = false);

    bool barcodeReader() const;
    bool shortagesChecked() const;
    // Unchecks "Produtos que estavam em falta." without the question.
    void uncheckShortages();
    void checkShortages();
    // "Produtos sem ST" shows only for customers under ST; showing it again
    // unchecks it.
    void showSemSt(bool visible);

    int fontSize() const;
    void selectFont(const QString &size);

Q_SIGNALS:
    void searchEntered();
    void searchPressed(); // a click into the search box
    void shortagesToggled(bool checked);
    void fontChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *filterList(const QString &title, const QString &name, QListWidget **list);

    QListWidget *m_manufacturers = nullptr;
    QListWidget *m_categories = nullptr;
    QCheckBox *m_comEstoque = nullptr;
    QCheckBox *m_faltas = nullptr;
    QCheckBox *m_semSt = nullptr;
    QCheckBox *m_barcode = nullptr;
    QCheckBox *m_codigoCliente = nullptr;
    QLineEdit *m_search = nullptr;
    QComboBox *m_font = nullptr;
};

} // namespace quorvel::order
