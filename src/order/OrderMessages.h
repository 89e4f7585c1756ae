#pragma once

#include "base/Dialogs.h"
#include "base/Money.h"

#include <QString>
#include <QStringList>

// Small wrappers over the message dialog for the order-entry rules: notices
// with a single "&Fechar" button, and yes/no questions.
namespace quorvel::order {

inline int notice(const QString &text, int kind)
{
    return PopUpMessage(text, kind, mbClose, mrClose);
}

// Lines of one message, each on a line of its own.
inline int notice(const QStringList &lines, int kind)
{
    return notice(lines.join(QLatin1Char('\r')), kind);
}

// Yes/no question; true only when "&Sim" was pressed.
inline bool askYesNo(const QString &text, bool yesProposed)
{
    return PopUpMessage(text, mtConfirmation, mbYes | mbNo, yesProposed ? mrYes : mrNo) == mrYes;
}

// Amounts in messages and labels: pattern "###,###,##0.00" in the Brazilian
// number format.
inline QString amountText(Money value)
{
    return value.toDisplay(2);
}

} // namespace quorvel::order
