#pragma once

#include <QString>

// The product a catalogue page has picked: the page carries it in a hidden
// form field, <input type="hidden" id="formProdutoSelecionado" value="CODE">,
// and the program reads nothing else from the page.
namespace quorvel::catalog {

inline const QString kMsgSelectProduct = QStringLiteral("Primeiro, selecione um produto");

struct SelectedProduct
{
    enum class State {
        None,     // no field, or a value that cannot be read: nothing happens
        Empty,    // the field is there, no product picked
        Selected, // produtoId holds the product
    };
    State state = State::None;
    QString produtoId; // seven digits, zeros on the left ("0000123")
};

// Scans the page source line by line for the field. On a line holding the
// marker, the value attribute is looked for in the 300 characters from the
// marker and the first 80 characters of the next line; its code must close
// (a quotation mark followed by ">") within 12 characters of the opening
// quotation mark. The first marker that gives an answer decides.
SelectedProduct readSelectedProduct(const QString &html);

} // namespace quorvel::catalog
