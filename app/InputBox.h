#pragma once

#include <QString>

class QWidget;

namespace app {

// A modal one-line input box: title, a prompt of one or more lines ("\r\n" breaks a
// line), and a field holding `variable` at first, shown selected so that typing
// replaces it. On OK the field's text is stored into `variable` and true returned;
// on Cancel or close `variable` keeps its text and false is returned.
bool askText(QWidget *parent, const QString &title, const QString &prompt, const QString &initial,
             QString &variable);

// Text of a multi-line control for display: "\r\n" as the toolkit's line break.
QString displayText(const QString &text);

} // namespace app
