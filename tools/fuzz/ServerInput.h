#pragma once

// What the distributor's server (or anyone on the network path) sends, fed
// to the client's readers: one body shared by the libFuzzer target
// fuzz_server_input and the test that replays the kept regression inputs.
//
// The first byte picks the reader, the rest is its input:
//   0  a packed text ("Compac", query texts): unpacked, and read as a dataset
//   1  a dataset text, read as the table synchronisation reads it
//   2  an answer body: parsed, then every member the operations read
//      (tokens, addresses, datasets of "Dados", returns, confirmed numbers)
//   3  an address of the directory
//   4  a packed file (downloads)
//   5  wire numbers and dates
// A reader may refuse its input; it must not crash, hang or grow without
// bound, and what it accepts must keep the invariants checked below.

#include "sync/Dataset.h"
#include "sync/OrderDocuments.h"
#include "sync/PackedText.h"
#include "sync/ServerAddress.h"
#include "sync/WireFormat.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdlib>

namespace quorvel::fuzz {

inline void require(bool condition)
{
    if (!condition)
        std::abort();
}

inline void checkDataset(const std::optional<sync::Dataset> &dataset)
{
    if (!dataset)
        return;
    require(!dataset->table.isEmpty());
    require(!dataset->fields.isEmpty());
    for (const QVariantList &row : dataset->rows)
        require(row.size() == dataset->fields.size());
}

inline void readPacked(const QString &packed)
{
    const auto bytes = sync::UnpackUtf8(packed);
    if (!bytes)
        return;
    require(bytes->size() <= sync::kMaxUnpackedBytes);
    checkDataset(sync::parseDatasetUtf8(*bytes));
    (void)sync::UnpackText(packed);
}

inline void readAnswer(const QByteArray &body)
{
    using json = nlohmann::ordered_json;
    const json answer = sync::parseAnswerBody(body);
    require(answer.is_object());
    for (const char *member : {"token", "authorization"})
        (void)sync::stringMember(answer, member);
    if (const auto list = answer.find("conexoes"); list != answer.end() && list->is_array()) {
        for (const json &element : *list)
            for (const char *member : {"interno", "externo"})
                if (const auto address = sync::stringMember(element, member))
                    (void)sync::decodeAddress(*address);
    }
    if (const auto data = answer.find("Dados"); data != answer.end() && data->is_array()) {
        for (const json &element : *data) {
            (void)sync::stringMember(element, "Tabela");
            (void)sync::stringMember(element, "UsuarioId");
            if (const auto atualizacao = sync::stringMember(element, "Atualizacao"))
                (void)sync::parseWireDateTime(*atualizacao);
            if (const auto packed = sync::stringMember(element, "Compac"))
                readPacked(*packed);
        }
    }
    bool hasDados = false;
    (void)sync::confirmedNumbers(answer, &hasDados);
    for (const sync::OrderReturn &r : sync::readReturns(answer)) {
        require(r.pedidoId.size() >= 5);
        for (const sync::ReturnedItem &item : r.itens)
            (void)item.totalLiquido();
    }
}

inline void feedServerInput(QByteArrayView input)
{
    if (input.isEmpty())
        return;
    const int reader = static_cast<unsigned char>(input.front()) % 6;
    const QByteArray bytes = input.sliced(1).toByteArray();
    switch (reader) {
    case 0:
        readPacked(QString::fromLatin1(bytes));
        break;
    case 1:
        checkDataset(sync::parseDatasetUtf8(bytes));
        break;
    case 2:
        readAnswer(bytes);
        break;
    case 3:
        if (const auto address = sync::decodeAddress(QString::fromLatin1(bytes))) {
            const QString again = sync::encodeAddress(address->host, address->port);
            require(!again.isEmpty() && sync::decodeAddress(again) == address);
        }
        break;
    case 4:
        if (const auto file = sync::unpackFile(QString::fromLatin1(bytes)))
            require(file->size() <= sync::kMaxUnpackedBytes);
        break;
    case 5: {
        const std::string_view text(bytes.constData(), size_t(bytes.size()));
        (void)sync::parseDecimalText(text);
        (void)sync::parseWholeText(text);
        (void)sync::parseDateText(text);
        (void)sync::parseWireNumber(QString::fromUtf8(bytes));
        (void)sync::parseWireDateTime(QString::fromUtf8(bytes));
        break;
    }
    }
}

} // namespace quorvel::fuzz
