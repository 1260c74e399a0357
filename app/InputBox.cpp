/*
 * Shows a modal Qt input dialog whose prompt has its CRLF breaks turned into plain newlines. A
 * zero-delay timer selects the field's text once exec has started the dialog's event loop. The
 * text is copied out only when the dialog is accepted.
 */
#include "InputBox.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>

namespace app {

QString displayText(const QString &text)
{
    QString shown = text;
    // For example "a\r\nb" becomes "a\nb"; a lone "\r" is left as it is.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown;
}

bool askText(QWidget *parent, const QString &title, const QString &prompt, const QString &initial,
             QString &variable)
{
    QInputDialog box(parent);
    box.setObjectName(QStringLiteral("inputBox"));
    box.setWindowTitle(title);
    box.setLabelText(displayText(prompt));
    box.setInputMode(QInputDialog::TextInput);
    box.setTextEchoMode(QLineEdit::Normal);
    box.setTextValue(initial);
    box.setWindowModality(Qt::ApplicationModal);
    // Select the initial text once the box is up, so that typing replaces it.
    QTimer::singleShot(0, &box, [&box] {
        if (auto *field = box.findChild<QLineEdit *>()) {
            field->setFocus();
            field->selectAll();
        }
    });
    if (box.exec() != QDialog::Accepted)
        return false;
    variable = box.textValue();
    return true;
}

} // namespace app
